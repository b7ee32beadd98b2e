/*
 * Checks how importedPythonDistributions turns Python source texts into a list of distribution
 * names. The first test fixes the order across several sources and the dropping of standard
 * library modules; the second runs a table of rows, where sources and excluded modules go in and
 * an exact list must come out. Whole lists are compared, so a wrong order, a repeat and a missing
 * name each fail.
 */
#include "compute/PythonImports.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(PythonImportsTest, DistributionsOfTheImportsInOrderOfFirstAppearance)
{
    // The quoted requests and the relative import give nothing, os and json drop out as standard
    // library, and the second numpy adds nothing to the first. That leaves five names, with pandas
    // ahead of pillow because its source comes first.
    const QStringList sources{
        u"import numpy as np, os\nfrom sklearn.linear_model import Ridge\n  import pandas  # data\n"_s,
        u"x = 'import requests'\nfrom . import sibling\nimport numpy\nfrom PIL import Image\nimport json, yaml\n"_s,
    };
    EXPECT_EQ(importedPythonDistributions(sources),
        (QStringList{u"numpy"_s, u"scikit-learn"_s, u"pandas"_s, u"pillow"_s, u"pyyaml"_s}));
    EXPECT_TRUE(importedPythonDistributions({u"import os, sys\nfrom collections import deque"_s}).isEmpty());
}

TEST(PythonImportsTest, WhatEachSourceYields)
{
    struct Row {
        const char* name;
        QStringList sources;
        // Holds module names as an import writes them, not distribution names: a row shuts out
        // sklearn, not scikit-learn.
        QSet<QString> excluding;
        QStringList expected;
    };
    const Row rows[] = {
        {"an alias, then a second name", {u"import numpy as np, pandas"_s}, {}, {u"numpy"_s, u"pandas"_s}},
        {"a submodule's name", {u"from sklearn.model_selection import train_test_split"_s}, {}, {u"scikit-learn"_s}},
        {"the standard library", {u"import os.path\nfrom tomllib import loads\nimport zoneinfo"_s}, {}, {}},
        {"relative imports", {u"from . import a\nfrom .b import c\nfrom ..d import e"_s}, {}, {}},
        {"in an indented block", {u"def f():\n    import scipy\n\tfrom statsmodels import api"_s}, {},
            {u"scipy"_s, u"statsmodels"_s}},
        {"commented out", {u"# import torch\nimport numpy # for arrays"_s}, {}, {u"numpy"_s}},
        {"not at a line start", {u"x = 1; import torch\ns = 'from numpy import x'"_s}, {}, {}},
        {"statements in text order", {u"import b\nfrom a import x\nimport c, d"_s}, {},
            {u"b"_s, u"a"_s, u"c"_s, u"d"_s}},
        {"one distribution reported once", {u"import PIL\nimport pillow"_s, u"from PIL import Image"_s}, {},
            {u"pillow"_s}},
        {"two sources, one distribution", {u"import numpy"_s, u"import numpy.linalg"_s}, {}, {u"numpy"_s}},
        {"every mapped name", {u"import sklearn, skimage, cv2, PIL, bs4, yaml, dateutil, dotenv"_s}, {},
            {u"scikit-learn"_s, u"scikit-image"_s, u"opencv-python"_s, u"pillow"_s, u"beautifulsoup4"_s, u"pyyaml"_s,
                u"python-dateutil"_s, u"python-dotenv"_s}},
        {"mapping is case-sensitive", {u"import pil, Yaml"_s}, {}, {u"pil"_s, u"Yaml"_s}},
        {"excluded before mapping", {u"import sklearn, helpers\nfrom yaml import load"_s}, {u"sklearn"_s, u"helpers"_s},
            {u"pyyaml"_s}},
        {"excluded by top-level module", {u"import helpers.io"_s}, {u"helpers"_s}, {}},
        {"CRLF line ends", {u"import numpy\r\nimport pandas as pd\r\n"_s}, {}, {u"numpy"_s, u"pandas"_s}},
        {"a tab before the alias", {u"import numpy\tas np"_s}, {}, {u"numpy"_s}},
        {"future statements", {u"from __future__ import annotations"_s}, {}, {}},
        {"nothing imported", {u"print('import numpy')"_s, QString()}, {}, {}},
    };
    for (const Row& row : rows) {
        // The rows share one EXPECT_EQ, so without the trace a failure would not tell which row it
        // came from.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(importedPythonDistributions(row.sources, row.excluding), row.expected);
    }
}
