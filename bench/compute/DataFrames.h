#pragma once

// The data frame the table benchmarks capture, made by the language itself
// so both benchmarks and the CSV anchor time the same rows: numbers, text, a
// category and logicals with gaps, about 60 bytes a row as CSV.

#include <QString>

namespace lumivarka::bench {

// Code that makes the frame `t` of `%1` rows and prints nothing.
inline QString pandasFrameSource()
{
    return QStringLiteral(
        "import numpy as np, pandas as pd\n"
        "_g = np.random.default_rng(1)\n"
        "t = pd.DataFrame({'id': np.arange(%1), 'x': _g.normal(size=%1), 'y': _g.random(%1) * 1000,\n"
        "    'word': ['w%d' % i for i in _g.integers(0, 10**6, %1)],\n"
        "    'f': pd.Categorical(_g.choice(['a', 'b', 'c'], %1)), 'ok': _g.choice([True, False, None], %1)})\n"
        "None");
}

inline QString rFrameSource()
{
    return QStringLiteral(
        "set.seed(1)\n"
        "t <- data.frame(id = seq_len(%1), x = rnorm(%1), y = runif(%1) * 1000,\n"
        "  word = paste0('w', sample(1e6, %1, replace = TRUE)), f = factor(sample(c('a', 'b', 'c'), %1, TRUE)),\n"
        "  ok = sample(c(TRUE, FALSE, NA), %1, TRUE))\n"
        "invisible(NULL)");
}

// Code that writes `t` as CSV to the file `%1`.
inline QString pandasFrameToCsv()
{
    return QStringLiteral("t.to_csv('%1', index=False)");
}
inline QString rFrameToCsv()
{
    return QStringLiteral("write.csv(t, '%1', row.names = FALSE)");
}

} // namespace lumivarka::bench
