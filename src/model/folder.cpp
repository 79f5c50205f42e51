/*
 * Keeps the directory tree: each Folder owns its children by name and deletes them with itself,
 * and paths are rebuilt by walking parent links to the root, which alone holds the music folder's
 * location.
 */
#include "model/folder.h"

#include <QFileInfo>

Folder::Folder(Folder *parent, const QString &name)
    : parent(parent)
    , name(name)
{
}

Folder::~Folder()
{
    qDeleteAll(children);
}

Folder *Folder::getChild(const QString &name) const
{
    return children.value(name);
}

Folder *Folder::maybeAddChild(const QString &name)
{
    // The reference makes a null entry for a new name and it is filled at once, so one name never
    // has two children.
    Folder *&child = children[name];
    if (!child)
        child = new Folder(this, name);
    return child;
}

QString Folder::getPath() const
{
    QStringList names;
    // Root first: a root "Music" with child "Rock" gives "Music/Rock".
    for (const Folder *node = this; node; node = node->parent)
        names.prepend(node->name);
    return names.join(QLatin1Char('/'));
}

QString Folder::getAbsolutePath() const
{
    // The root is named after the music folder itself, so the path starts at
    // the directory that contains the music folder.
    const QString base = QFileInfo(getLocation()).absolutePath();
    // With location "/data/Music" the base is "/data", giving "/data/Music/Rock".
    return base + QLatin1Char('/') + getPath();
}

QString Folder::getLocation() const
{
    const Folder *root = this;
    // Only the root's location is read; one set on any other node is ignored.
    while (root->parent)
        root = root->parent;
    return root->location;
}

void Folder::setLocation(const QString &value)
{
    location = value;
}

bool Folder::isEmpty() const
{
    if (!tracks.isEmpty())
        return false;
    // Recursive: a folder is empty only when neither it nor any folder below holds tracks.
    for (const Folder *child : children) {
        if (!child->isEmpty())
            return false;
    }
    return true;
}

QDebug operator<<(QDebug debug, const Folder *folder)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << (folder ? folder->getPath() : QStringLiteral("(no folder)"));
    return debug;
}
