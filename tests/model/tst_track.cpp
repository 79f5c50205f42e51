/*
 * Tests Track: the checks that flag placeholder titles, artists and albums, how artist names are
 * joined, and how toggling the check mark moves a track between statuses. They also cover how a
 * track's fixes tie it to albums of a Run. Every test starts from a Run rooted at /music/Library,
 * and makeTrack creates tracks under that path, optionally with tag values given as title, album,
 * artist, track number, year and one more field. The empty-fix tests call setEmptyFix, which gives
 * a track a single fix built from its own tags and places it in an album of the run.
 * updateTrackStatus then compares the selected fix's tags with the file's to choose between
 * ReadyToFix and AlreadyFixed.
 */
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/modelbuilder.h"

#include <QSignalSpy>
#include <QTest>

using namespace ModelBuilder;

class TestTrack : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private slots:
    // Album names that setEmptyFix builds from folders are taken relative to this root, as the
    // untitled-album test shows.
    void init() { run = new Run(RunSource::folder(QStringLiteral("/music/Library"))); }

    void cleanup()
    {
        delete run;
        run = nullptr;
    }

    void invalidTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("invalid");
        // A title is a placeholder when only blanks, punctuation or a number remain, or when the
        // whole title is a stock phrase such as Track 07, Untitled or No Title, in any letter
        // case.
        QTest::addRow("empty") << "" << true;
        QTest::addRow("punctuation only") << "---" << true;
        QTest::addRow("spaces only") << "   " << true;
        QTest::addRow("number") << "12" << true;
        QTest::addRow("zero-padded number") << "03" << true;
        QTest::addRow("number in brackets") << "(12)" << true;
        QTest::addRow("track and number") << "Track 07" << true;
        QTest::addRow("audiotrack") << "audiotrack 3" << true;
        QTest::addRow("track no.") << "Track No. 12" << true;
        QTest::addRow("track n.") << "track n.4" << true;
        QTest::addRow("track #") << "track #4" << true;
        QTest::addRow("untitled") << "Untitled" << true;
        QTest::addRow("unknown") << "Unknown" << true;
        QTest::addRow("no title") << "No Title" << true;
        QTest::addRow("missing") << "MISSING" << true;
        QTest::addRow("track title") << "Track Title" << true;
        QTest::addRow("insert track") << "Insert Track" << true;
        // A placeholder phrase inside a longer title does not count, so Track 07 (Live), Untitled
        // #1 and Unknown Pleasures are real titles, as are titles in accented, Japanese or
        // Cyrillic letters.
        QTest::addRow("number with a word") << "1999 Remix" << false;
        QTest::addRow("track with more words") << "Track 07 (Live)" << false;
        QTest::addRow("untitled with more") << "Untitled #1" << false;
        QTest::addRow("word containing unknown") << "Unknown Pleasures" << false;
        QTest::addRow("plain title") << "Yesterday" << false;
        QTest::addRow("accented") << "Café" << false;
        QTest::addRow("japanese") << "戦場のメリークリスマス" << false;
        QTest::addRow("cyrillic") << "Группа крови" << false;
    }

    void invalidTitle()
    {
        QFETCH(QString, title);
        QFETCH(bool, invalid);
        QCOMPARE(Track::isInvalidTrack(title), invalid);
    }

    void invalidArtist_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<bool>("invalid");
        // Artist placeholders match without regard to case, but only as the whole name. A name of
        // digits counts as a placeholder even with surrounding spaces, while Blink-182, which has
        // letters, does not.
        QTest::addRow("various artists") << "Various Artists" << true;
        QTest::addRow("upper case") << "VARIOUS ARTISTS" << true;
        QTest::addRow("lower case") << "various artists" << true;
        QTest::addRow("artist name") << "Artist Name" << true;
        QTest::addRow("no artist") << "No Artist" << true;
        QTest::addRow("insert artist") << "Insert Artist" << true;
        QTest::addRow("unknown") << "unknown" << true;
        QTest::addRow("empty") << "" << true;
        QTest::addRow("digits") << " 42 " << true;
        QTest::addRow("various artists live") << "Various Artists Live" << false;
        QTest::addRow("band") << "Björk" << false;
        QTest::addRow("cyrillic") << "Кино" << false;
        QTest::addRow("digits and letters") << "Blink-182" << false;
    }

    void invalidArtist()
    {
        QFETCH(QString, artist);
        QFETCH(bool, invalid);
        QCOMPARE(Track::isInvalidArtist(artist), invalid);
    }

    void invalidAlbum_data()
    {
        QTest::addColumn<QString>("album");
        QTest::addColumn<bool>("invalid");
        // The album rules differ from the artist and title rules: Various Artists and Untitled are
        // valid album names, while a bare number such as 2 is not.
        QTest::addRow("album title") << "Album Title" << true;
        QTest::addRow("no album") << "No Album" << true;
        QTest::addRow("insert album") << "insert album" << true;
        QTest::addRow("missing") << "Missing" << true;
        QTest::addRow("number") << "2" << true;
        QTest::addRow("various artists is a title") << "Various Artists" << false;
        QTest::addRow("untitled is a title") << "Untitled" << false;
        QTest::addRow("plain") << "Greatest Hits" << false;
    }

    void invalidAlbum()
    {
        QFETCH(QString, album);
        QFETCH(bool, invalid);
        QCOMPARE(Track::isInvalidAlbum(album), invalid);
    }

    void artistString_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("joined");
        QTest::addRow("none") << QStringList() << "";
        QTest::addRow("one") << QStringList{"A"} << "A";
        QTest::addRow("two") << QStringList{"A", "B"} << "A & B";
        // Names are joined with commas, with an ampersand before the last one, so A, B and C give
        // A, B & C; no names give an empty string.
        QTest::addRow("three") << QStringList{"A", "B", "C"} << "A, B & C";
        QTest::addRow("four") << QStringList{"A", "B", "C", "D"} << "A, B, C & D";
    }

    void artistString()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, joined);
        QVector<Artist *> artists;
        // Artists are obtained from the run by name, so the join is tested on Artist objects
        // rather than plain strings.
        for (const QString &name : names)
            artists.append(run->artistNamed(name));
        QCOMPARE(Track::artistString(artists), joined);
    }

    void hasInvalidTags_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<int>("trackNumber");
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("misses");
        QTest::addColumn<bool>("invalid");
        // misses is expected only for a placeholder title, album or artist. invalid also covers a
        // zero track number or a zero year, so every misses row is invalid as well.
        QTest::addRow("good") << "Song"
                              << "Record"
                              << "Band" << 3 << 1999 << false << false;
        QTest::addRow("no track number") << "Song"
                                         << "Record"
                                         << "Band" << 0 << 1999 << false << true;
        QTest::addRow("no year") << "Song"
                                 << "Record"
                                 << "Band" << 3 << 0 << false << true;
        QTest::addRow("bad artist") << "Song"
                                    << "Record"
                                    << "Various Artists" << 3 << 1999 << true << true;
        QTest::addRow("bad album") << "Song"
                                   << "No Album"
                                   << "Band" << 3 << 1999 << true << true;
        QTest::addRow("bad title") << "Track 3"
                                   << "Record"
                                   << "Band" << 3 << 1999 << true << true;
    }

    void hasInvalidTags()
    {
        QFETCH(QString, title);
        QFETCH(QString, album);
        QFETCH(QString, artist);
        QFETCH(int, trackNumber);
        QFETCH(int, year);
        QFETCH(bool, misses);
        QFETCH(bool, invalid);
        Track *track = makeTrack(QStringLiteral("/music/Library/a.mp3"),
                                 TrackStatus::Unknown,
                                 {title, album, artist, trackNumber, year, {}});
        QCOMPARE(track->missesCoreTags(), misses);
        QCOMPARE(track->hasInvalidTags(), invalid);
        delete track;
    }

    void toggleChecked_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Toggling swaps ReadyToFix with DontFix and Duplicate with DontRemove. Other statuses,
        // such as Unsure and Fixed, stay put and emit no signal.
        QTest::addRow("ready to fix") << int(TrackStatus::ReadyToFix) << int(TrackStatus::DontFix);
        QTest::addRow("don't fix") << int(TrackStatus::DontFix) << int(TrackStatus::ReadyToFix);
        QTest::addRow("duplicate") << int(TrackStatus::Duplicate) << int(TrackStatus::DontRemove);
        QTest::addRow("don't remove")
            << int(TrackStatus::DontRemove) << int(TrackStatus::Duplicate);
        QTest::addRow("unsure stays") << int(TrackStatus::Unsure) << int(TrackStatus::Unsure);
        QTest::addRow("fixed stays") << int(TrackStatus::Fixed) << int(TrackStatus::Fixed);
    }

    void toggleChecked()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        Track track;
        track.setStatus(TrackStatus::Code(from));
        // The spy is attached after setStatus, so only the signal emitted by the toggle itself is
        // counted.
        QSignalSpy spy(&track, &Track::statusChanged);
        track.toggleChecked();
        QCOMPARE(int(track.getStatus()), to);
        QCOMPARE(spy.count(), from == to ? 0 : 1);
        // An unchecked track says why; a checked one has nothing to explain.
        if (from == TrackStatus::ReadyToFix)
            QCOMPARE(track.getReason(), QStringLiteral("Unchecked by you"));
        if (from == TrackStatus::DontFix)
            QCOMPARE(track.getReason(), QString());
        // The signal's second argument carries the status the track had before the toggle.
        if (from != to)
            QCOMPARE(spy.first().at(1).toInt(), from);
    }

    // Tracks of one album text stay together whatever their artists.
    void emptyFixSharesAlbumAcrossArtists()
    {
        Track *first = makeTrack(QStringLiteral("/music/Library/x/1.mp3"),
                                 TrackStatus::Unsure,
                                 {"One", "Shared Record", "First Band", 1, 2001, {}});
        // The two album texts differ in case and in a trailing exclamation mark, yet must land in
        // the same album.
        Track *second = makeTrack(QStringLiteral("/music/Library/y/2.mp3"),
                                  TrackStatus::Unsure,
                                  {"Two", "shared record!", "Second Band", 2, 2001, {}});
        first->setEmptyFix(run, false);
        second->setEmptyFix(run, false);
        Album *album = first->getSelectedFix()->getAlbum();
        QVERIFY(album);
        QCOMPARE(second->getSelectedFix()->getAlbum(), album);
        // The album takes its title and artist from the first track given an empty fix, not from
        // the second.
        QCOMPARE(album->getTitle(), QStringLiteral("Shared Record"));
        QCOMPARE(album->getArtistString(), QStringLiteral("First Band"));
        // Tracks are listed in the order their empty fixes were set.
        QCOMPARE(album->getTracks(), (QVector<Track *>{first, second}));
        QCOMPARE(first->getFixes().size(), 1);
        // An empty fix leaves exactly one fix, and an Unsure track stays Unsure.
        QCOMPARE(first->getStatus(), TrackStatus::Unsure);
        delete first;
        delete second;
        // Deleting a track takes it off its album's track list, while the album itself stays
        // readable through the run.
        QVERIFY(album->getTracks().isEmpty());
    }

    void emptyFixNamesUntitledAlbumAfterFolder()
    {
        Track *track = makeTrack(QStringLiteral("/music/Library/Some Band/Live Tapes/1.mp3"),
                                 TrackStatus::Unsure);
        // With no album text, the album is named after the folder path relative to the run root,
        // here Some Band/Live Tapes.
        track->setEmptyFix(run, false);
        QCOMPARE(track->getSelectedFix()->getAlbum()->getTitle(),
                 QStringLiteral("Some Band/Live Tapes"));
        // The run files that album under its name lower-cased, with the space and the slash
        // dropped.
        QCOMPARE(run->findAlbum(QStringLiteral("somebandlivetapes")),
                 track->getSelectedFix()->getAlbum());
        delete track;
    }

    void emptyFixUnchecksReadyTrack()
    {
        Track *track = makeTrack(QStringLiteral("/music/Library/1.mp3"),
                                 TrackStatus::ReadyToFix,
                                 {"Song", "Record", "Band", 1, 2001, {}});
        QSignalSpy spy(track, &Track::statusChanged);
        // The third argument is a reason. The ReadyToFix track is unchecked to DontFix with that
        // reason, and exactly one statusChanged signal carries the old ReadyToFix.
        track->setEmptyFix(run, false, QStringLiteral("Another file takes its place"));
        QCOMPARE(track->getStatus(), TrackStatus::DontFix);
        QCOMPARE(track->getReason(), QStringLiteral("Another file takes its place"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(1).toInt(), int(TrackStatus::ReadyToFix));
        delete track;
    }

    // An empty fix proposes nothing the file does not already say: checking
    // such a track again must not rewrite its numbers, flags or texts.
    void emptyFixKeepsTheFilesOwnValues()
    {
        Track *track = makeTrack(QStringLiteral("/music/Library/1.mp3"),
                                 TrackStatus::ReadyToFix,
                                 {"Song", "Record", "Band", 3, 2001, QStringLiteral("ripped")});
        track->getTags()->diskNumber = 2;
        track->getTags()->setCompilation(true);
        track->getTags()->lyrics = QStringLiteral("la la");
        track->getTags()->setAlbumArtist(QStringLiteral("Band"));
        track->setEmptyFix(run, false);
        // No tag of the empty fix may be modified: disk number 2, the compilation flag, the lyrics
        // and the album artist set directly in the file tags must all be proposed back as they
        // are.
        for (Tag *tag : track->getSelectedFix()->getTags())
            QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        // The toggle landing on ReadyToFix shows that setEmptyFix left the track at DontFix even
        // without a reason. Once checked again, updating finds nothing to write, so the track
        // becomes AlreadyFixed.
        track->toggleChecked();
        QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
        track->updateTrackStatus();
        QCOMPARE(track->getStatus(), TrackStatus::AlreadyFixed);
        delete track;
    }

    // Grouped under its folder's name, a file without album text still has
    // none to write: nor an album artist, genre, year or cover of the group.
    void emptyFixWritesNoFolderName()
    {
        Track *track = makeTrack(QStringLiteral("/music/Library/Loose Ends/1.mp3"),
                                 TrackStatus::ReadyToFix,
                                 {"Song", {}, "Band", 0, 0, {}});
        // With no album text and a zero track number and year, the track is grouped under its
        // folder name, Loose Ends.
        track->setEmptyFix(run, false);
        Album *group = track->getSelectedFix()->getAlbum();
        QCOMPARE(group->getTitle(), QStringLiteral("Loose Ends"));
        // The year and genre set on the group after the fix exists must still not be proposed for
        // this file.
        group->setYear(1999);
        group->setGenres({QStringLiteral("Folk")});
        Fix *fix = track->getSelectedFix();
        // The fix comes from the file itself, and its album text and album artist stay empty
        // rather than taking the group's title.
        QVERIFY(fix->isFromFile());
        QCOMPARE(fix->getAlbumString(), QString());
        QCOMPARE(fix->getAlbumArtist(), QString());
        for (Tag *tag : fix->getTags())
            QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        delete track;
    }

    void selectedFixMovesBetweenAlbums()
    {
        Album *a = makeAlbum(run, QStringLiteral("a"), QStringLiteral("A"));
        Album *b = makeAlbum(run, QStringLiteral("b"), QStringLiteral("B"));
        Track *track = makeTrack(QStringLiteral("/music/Library/1.mp3"), TrackStatus::ReadyToFix);
        // With the default arguments, addFix selects the fix, so the track joins album a; the
        // trailing false adds onB without selecting it.
        Fix *onA = addFix(track, a, 1);
        Fix *onB = addFix(track, b, 1, 1, false);
        QCOMPARE(a->getTracks().size(), 1);
        QVERIFY(b->getTracks().isEmpty());
        // Selecting another fix moves the track out of the old album and into the new one.
        // Selecting none leaves the track in no album but keeps both fixes and its status.
        track->setSelectedFix(onB);
        QVERIFY(a->getTracks().isEmpty());
        QCOMPARE(b->getTracks(), QVector<Track *>{track});
        track->setSelectedFix(nullptr);
        QVERIFY(b->getTracks().isEmpty());
        QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
        QCOMPARE(track->getFixes(), (QVector<Fix *>{onA, onB}));
        delete track;
    }

    void updateTrackStatus_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<int>("to");
        // updateTrackStatus moves ReadyToFix to AlreadyFixed when the selected fix changes
        // nothing, and back to ReadyToFix when it does. Unsure and DontFix are left as they are,
        // whatever the fix proposes.
        QTest::addRow("nothing to change")
            << int(TrackStatus::ReadyToFix) << "Song" << int(TrackStatus::AlreadyFixed);
        QTest::addRow("a change") << int(TrackStatus::AlreadyFixed) << "Song (Live)"
                                  << int(TrackStatus::ReadyToFix);
        QTest::addRow("unsure is left alone")
            << int(TrackStatus::Unsure) << "Song (Live)" << int(TrackStatus::Unsure);
        QTest::addRow("don't fix is left alone")
            << int(TrackStatus::DontFix) << "Song" << int(TrackStatus::DontFix);
    }

    void updateTrackStatus()
    {
        QFETCH(int, from);
        QFETCH(QString, newTitle);
        QFETCH(int, to);
        Album *album = makeAlbum(run, QStringLiteral("record"), QStringLiteral("Record"));
        Track *track = makeTrack(QStringLiteral("/music/Library/1.mp3"),
                                 TrackStatus::Code(from),
                                 {"Song", "Record", "", 1, 0, {}});
        Fix *fix = addFix(track, album, 1);
        // The file's title is Song, so the row's new title decides whether the fix proposes a
        // change.
        fix->title = newTitle;
        track->updateTrackStatus();
        QCOMPARE(int(track->getStatus()), to);
        delete track;
    }

    // A value found after the first comparison (here a genre) still counts.
    void updateTrackStatusSeesLaterLookups()
    {
        Album *album = makeAlbum(run, QStringLiteral("record"), QStringLiteral("Record"));
        Track *track = makeTrack(QStringLiteral("/music/Library/1.mp3"),
                                 TrackStatus::ReadyToFix,
                                 {"Song", "Record", "", 1, 0, {}});
        Fix *fix = addFix(track, album, 1);
        fix->title = QStringLiteral("Song");
        track->updateTrackStatus();
        QCOMPARE(track->getStatus(), TrackStatus::AlreadyFixed);
        // With no genre anywhere, the genre tag is Removed, which does not count as modified, so
        // the track is AlreadyFixed.
        QCOMPARE(fix->getTag(QStringLiteral("genre"))->getStatus(), Tag::Removed);
        album->setGenres({QStringLiteral("Rock")});
        // This second call must see the album genre set after the first call, so the genre tag now
        // reads Added and the track returns to ReadyToFix.
        track->updateTrackStatus();
        QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
        QCOMPARE(fix->getTag(QStringLiteral("genre"))->getStatus(), Tag::Added);
        delete track;
    }

    void toString()
    {
        Track *track = makeTrack(QStringLiteral("/music/Library/A/b.mp3"));
        // Outside a folder tree (a file list) the whole path says which file.
        QCOMPARE(track->toString(), QStringLiteral("[/music/Library/A/b.mp3]"));
        Folder root(nullptr, QStringLiteral("Library"));
        root.setLocation(QStringLiteral("/music/Library"));
        // A root folder located at the run root, with a child A, puts the track in a folder tree,
        // so toString shows only the path below the root.
        track->setFolder(root.maybeAddChild(QStringLiteral("A")));
        QCOMPARE(track->toString(), QStringLiteral("[A/b.mp3]"));
        delete track;
        Track bare;
        // A track with no Tags object reports that, instead of a path.
        QCOMPARE(bare.toString(), QStringLiteral("[@Track with no tags]"));
    }
};

QTEST_GUILESS_MAIN(TestTrack)
#include "tst_track.moc"
