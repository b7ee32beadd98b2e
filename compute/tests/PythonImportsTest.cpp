#include "compute/PythonImports.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(PythonImportsTest, DistributionsOfTheImportsInOrderOfFirstAppearance)
{
    const QStringList sources{
        u"import numpy as np, os\nfrom sklearn.linear_model import Ridge\n  import pandas  # data\n"_s,
        u"x = 'import requests'\nfrom . import sibling\nimport numpy\nfrom PIL import Image\nimport json, yaml\n"_s,
    };
    EXPECT_EQ(importedPythonDistributions(sources),
        (QStringList{u"numpy"_s, u"scikit-learn"_s, u"pandas"_s, u"Pillow"_s, u"PyYAML"_s}));
    EXPECT_TRUE(importedPythonDistributions({u"import os, sys\nfrom collections import deque"_s}).isEmpty());
}
