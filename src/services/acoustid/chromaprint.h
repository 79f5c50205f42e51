#pragma once

#include <QByteArray>

// What fpcalc says about one file: its fingerprint, as the text it prints,
// and its duration in whole seconds (0 when it said none).
struct Chromaprint
{
    QByteArray fingerprint;
    int duration = 0;
};
