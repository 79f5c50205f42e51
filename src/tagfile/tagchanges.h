#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

// What a save writes into a file, as plain values: each property with its
// value in the file, the value proposed and whether writing it is a change,
// and the cover's bytes as they are embedded. The tag families write from
// it alone, so that a save runs where no track or fix exists (the helper
// that runs guarded saves); FixChanges makes it from a fix.
class TagChanges
{
public:
    // How a property's value is spelt in a tag.
    enum Kind : quint8 { Text, Number, Flag };

    struct Property
    {
        QString name;
        Kind kind = Text;
        QVariant oldValue;
        QVariant value;
        bool modified = false;
    };

    // Whether the save changes the property.
    bool isModified(const char *name) const;
    // Whether it changes the track (disk) number or count. A tag's numbering
    // items are written only then: the file's own numbering, in whatever
    // spelling, stays as it is.
    bool isTrackModified() const;
    bool isDiskModified() const;
    // Whether the save takes the track (disk) number away, as an undo does
    // where the apply numbered a file that had none: its items go.
    bool isTrackCleared() const;
    bool isDiskCleared() const;
    // What is proposed for the property, the user's override first; null
    // when it is unknown.
    QVariant value(const char *name) const;
    // What the file should hold after the save: the proposed value where it
    // is a change, else what the file already had, so that an item holding a
    // number with its count, written for a change of one, keeps the other.
    QVariant writeValue(const char *name) const;

    bool isCoverModified() const { return coverModified; }
    // The cover to embed, JPEG or PNG; empty when there is none, which, with
    // the cover modified, removes the file's front cover (an undo takes back
    // a cover an apply added to a file that had none).
    QByteArray cover() const { return coverBytes; }
    void setCover(bool modified, const QByteArray &bytes);

    QVector<Property> properties() const { return items; }
    void addProperty(const Property &property) { items.append(property); }

private:
    const Property *find(const char *name) const;

    QVector<Property> items;
    bool coverModified = false;
    QByteArray coverBytes;
};
