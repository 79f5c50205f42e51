#include "base/datautils.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegExp>
#include <QStandardPaths>

namespace {

// The fold is deliberately a fixed list rather than Unicode decomposition:
// existing keys (album files on disk, registry keys) depend on exactly these
// letters, and letters such as š, ł or ø are left alone on purpose.
struct AccentGroup
{
    char16_t base;
    const char16_t *accented;
};

const AccentGroup accentGroups[] = {
    {u'a', u"áàâäãåāăą"},   {u'e', u"éèêëēĕėęě"}, {u'i', u"íìıîïĩīĭį"}, {u'o', u"óòôöõōŏőơ"},
    {u'u', u"úùûüũūŭůűųư"}, {u'c', u"çćčĉċ"},     {u'd', u"đ"},         {u'g', u"ğĝġģǵ"},
    {u'h', u"ĥħ"},          {u'j', u"ĵ"},         {u'k', u"ķĸ"},        {u'l', u"ĺļľŀ"},
    {u'n', u"ñńņňŉŋ"},      {u'r', u"ŕŗř"},       {u's', u"śŝſș"},      {u't', u"ţťŧț"},
    {u'w', u"ŵ"},           {u'y', u"ýÿŷ"},       {u'z', u"źż"},
};

class AccentTable
{
public:
    AccentTable()
    {
        for (const AccentGroup &group : accentGroups) {
            for (const char16_t *c = group.accented; *c; ++c) {
                m_map.insert(QChar(*c), QChar(group.base));
                m_lowest = qMin(m_lowest, *c);
                m_highest = qMax(m_highest, *c);
            }
        }
    }

    // Most tag text is ASCII; the range check spares those characters the
    // hash look-up, which dominates the cost of building a key.
    QChar fold(QChar c) const
    {
        const char16_t code = c.unicode();
        if (code < m_lowest || code > m_highest)
            return c;
        return m_map.value(c, c);
    }

private:
    QHash<QChar, QChar> m_map;
    char16_t m_lowest = 0xffff;
    char16_t m_highest = 0;
};

// Built once under the thread-safe static initialisation and only read
// afterwards, so the worker and the lookup stages share it without a lock.
const AccentTable &accentTable()
{
    static const AccentTable table;
    return table;
}

// Removing " and " swallows both spaces, so in "x and and y" the second "and"
// has no leading space left and stays: the same leftmost, non-overlapping
// matching as QString::replace.
bool isSpacedAnd(const QChar *p, const QChar *end)
{
    return end - p >= 5 && p[0] == u' ' && p[1] == u'a' && p[2] == u'n' && p[3] == u'd' &&
           p[4] == u' ';
}

} // namespace

QString DataUtils::normalizeTag(const QString &text)
{
    const QString lowered = text.simplified().toLower();
    const QChar *p = lowered.constData();
    const QChar *const end = p + lowered.size();
    // Only a leading article followed by more text goes, and only once, so
    // "The" and "The The" keep a key.
    if (lowered.size() > 4 && lowered.startsWith(QLatin1String("the ")))
        p += 4;

    const AccentTable &table = accentTable();
    QString key;
    key.reserve(int(end - p));
    while (p < end) {
        if (isSpacedAnd(p, end)) {
            p += 5;
            continue;
        }
        // Letters outside the Basic Multilingual Plane (rare CJK, historic
        // scripts) arrive as surrogate pairs; judging the halves one by one
        // would drop them and let unrelated names share a key.
        if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            if (QChar::isLetterOrNumber(QChar::surrogateToUcs4(p[0], p[1])))
                key.append(p, 2);
            p += 2;
            continue;
        }
        if (p->isLetterOrNumber())
            key.append(table.fold(*p));
        ++p;
    }
    return key;
}

QString DataUtils::normalizeString(const QString &text)
{
    QString result = text.simplified().toLower();
    result.replace(QLatin1String(" & "), QLatin1String(" and "));
    // QRegExp rather than QRegularExpression: its \w also matches combining
    // marks, so a decomposed accent survives here as it should. A compiled
    // QRegExp keeps match state, hence one per thread.
    static thread_local const QRegExp nonWord(QStringLiteral("[^\\w ]+"));
    result.remove(nonWord);
    return normalizeChars(result);
}

QString DataUtils::normalizeChars(const QString &text)
{
    if (text.isEmpty())
        return text;
    const AccentTable &table = accentTable();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        result.append(table.fold(c));
    return result;
}

QString DataUtils::simplify(const QString &text)
{
    QString result = text;
    result.replace(QChar(0x2019), QLatin1Char('\''));
    return result;
}

QString DataUtils::getCachePath()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return path;
}

QString DataUtils::getFilesPath()
{
    static const QString path = getCachePath() + QLatin1String("/files/");
    return path;
}

QString DataUtils::sha1(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString DataUtils::md5(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString DataUtils::relativePath(const QString &folder, const QString &path)
{
    if (folder.isEmpty())
        return path;
    if (path == folder)
        return QString();
    // The root folder is the one location that keeps its slash.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // A path outside the folder (reached through a link, or listed by hand)
    // keeps its full text rather than losing an arbitrary number of characters.
    if (!path.startsWith(prefix))
        return path;
    return path.mid(prefix.length());
}
