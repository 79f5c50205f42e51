/*
 * Identifier properties compare as unordered sets of "; "-separated values and treat every value,
 * the empty one included, as present; identifiersIn keeps only UUIDs, lower-cased.
 */
#include "model/identifiertagdefinition.h"

#include <QRegularExpression>
#include <QStringList>

bool IdentifierTagDefinition::isNull(const QVariant &value) const
{
    Q_UNUSED(value)
    return false;
}

bool IdentifierTagDefinition::isModified(const QVariant &oldValue, const QVariant &newValue) const
{
    // The artists' identifiers are a set: ASF keeps further values of one
    // attribute apart from the first and reads them back before it.
    const auto sorted = [](const QVariant &value) {
        // "b; a" and "a; b" both sort to a, b, so they are not a change; an empty value gives no
        // parts, so two empties are equal.
        QStringList parts = value.toString().split(QLatin1String("; "), Qt::SkipEmptyParts);
        parts.sort();
        return parts;
    };
    return sorted(oldValue) != sorted(newValue);
}

bool IdentifierTagDefinition::isIdentifier(const QString &text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return uuid.match(text).hasMatch();
}

QString IdentifierTagDefinition::identifiersIn(const QString &values)
{
    QStringList identifiers;
    // Splits on ';' alone and trims, so "A ; b" is read as two values; parts that are not UUIDs
    // are dropped.
    for (const QString &value : values.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString text = value.trimmed().toLower();
        if (isIdentifier(text))
            identifiers << text;
    }
    return identifiers.join(QLatin1String("; "));
}
