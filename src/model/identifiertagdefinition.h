#pragma once

#include "model/stringtagdefinition.h"

// An identifier property. A fix writes the identifiers of its release as one
// set: an identifier the release lacks but the file has (left there by an
// earlier tagging, for another release) is cleared rather than kept, so no
// empty value counts as absent.
class IdentifierTagDefinition : public StringTagDefinition
{
public:
    using StringTagDefinition::StringTagDefinition;

    bool isNull(const QVariant &value) const override;
    bool isModified(const QVariant &oldValue, const QVariant &newValue) const override;

    // Whether the text is an identifier as MusicBrainz and AcoustID give
    // them (a UUID); any other text in an identifier's key is not one.
    static bool isIdentifier(const QString &text);
    // The identifiers among the values ("; "-joined), joined the same way.
    static QString identifiersIn(const QString &values);
};
