#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>

class Run;
class Steps;
class TagDefinition;

// What a run found and what applying it would change, as one JSON document:
// every track with its status, message and each tag's old and new value, the
// albums with the release chosen, the counts per status and the duplicates.
// The command line prints it as it is or as text for a person; both come from
// the same document so they cannot tell different stories.
class RunReport
{
public:
    static QJsonObject build(Run *run, const Steps &steps);
    static QString toText(const QJsonObject &report);

    // A tag value as JSON: text, a number, a flag, or for a cover an object
    // describing it (dimensions, bytes, type); null when absent.
    static QJsonValue valueToJson(const TagDefinition *definition, const QVariant &value);
    static QString valueToText(const QJsonValue &value);

    RunReport() = delete;
};
