/*
 * Drives the track editor panel and the album picker the way a user would, over a library that
 * StandInLibrary writes to disk and LibraryRun scans with its worker against the local test
 * server. initTestCase builds that library and runs the worker once, and every later test works on
 * the same Track and Album objects. Qt Test runs the slots in the order they are declared, so the
 * order matters. Tests that change a track's status, reason or album put it back before they
 * finish. editedValuesAreWritten then runs the fixer, which writes the files, and
 * fixThatChangesNothing rescans those written files. The helpers in the anonymous namespace read
 * what a value's row shows and type into its open editor widget through QTest, so edits pass
 * through the same signals as real input.
 */
#include "base/option.h"
#include "model/album.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "model/trackstatus.h"
#include "support/libraryrun.h"
#include "support/standinlibrary.h"
#include "support/testhttpserver.h"
#include "support/ui/windowtests.h"
#include "tags/genericformat.h"
#include "ui/albumpicker.h"
#include "ui/elidinglabel.h"
#include "ui/extra.h"
#include "ui/iconutils.h"
#include "ui/multilineeditor.h"
#include "ui/tageditor.h"
#include "ui/trackeditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The panel under a track in the review, over a real run: real files, the
// worker over the stand-in services, and at the end the fixer writing what
// was edited.
class TestTrackEditor : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot: it starts the library and the scan, and all later tests
    // look up tracks from this run.
    void initTestCase();
    void changedRowsAndAllRows();
    void typingBackTheProposedValue_data();
    void typingBackTheProposedValue();
    void resetPutsBackTheProposedValue();
    void lyricsAreEditedWhole();
    void aClearedCommentStaysCleared();
    void playAndShowInFolder();
    void pickerListsTheAlbums();
    void pickingItsOwnAlbumKeepsTheOrder();
    void movingToAnotherAlbumAndBack();
    void reasonAtTheTop_data();
    void reasonAtTheTop();
    void fileInformation();
    void durations_data();
    void durations();
    void pictures_data();
    void pictures();
    void editedValuesAreWritten();
    void fixThatChangesNothing();

private:
    // Finds the scanned track for a file path in the run's path map; callers check the result with
    // QVERIFY before using it.
    Track *track(const QString &path) const;
    // Lists the (disc, track) numbers of each track's selected fix in the album's own track order.
    // std::is_sorted compares these pairs disc first, then track, so {1,2} comes before {2,1}.
    static QVector<QPair<int, int>> positions(const Album *album);

    TestHttpServer server;
    std::unique_ptr<StandInLibrary> library;
    // Holds the one scan that all tests share; its tracks and albums outlive each test's editor.
    std::unique_ptr<LibraryRun> libraryRun;
    QString music;
};

namespace {

// Takes the place of the desktop's handler of file addresses.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Every address handed to the handler, in arrival order, so a test can check both which URL
    // was opened and when.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot by the name "open", so it has to stay a slot that takes a
    // const QUrl reference.
    void open(const QUrl &url) { opened << url; }
};

// What the user sees in a value's label.
QString shownText(TagEditor *editor)
{
    // An empty result can mean an empty value or a display widget that is not an ElidingLabel, so
    // checks against an empty string pass in both cases.
    auto *label = qobject_cast<ElidingLabel *>(editor->getDisplayWidget());
    return label ? label->getFullText() : QString();
}

bool isMarked(TagEditor *editor)
{
    // A row without the dynamic property gives an invalid QVariant, which reads as false, that is,
    // not marked.
    return editor->getDisplayWidget()->property("customValue").toBool();
}

// Gives the open editor widget a value the way a user does.
void enter(QWidget *widget, const QVariant &value)
{
    // Select-all and Backspace clear the field first, so entering an empty string leaves the line
    // empty rather than unchanged; typing an empty string alone would send no keys.
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, value.toString());
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        // Typed digits replace the selection, so the spin box ends up holding exactly the new
        // number and not the old digits followed by the new ones.
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value.toInt()));
    } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
        // A click is only sent when the state differs, because a second click would flip the box
        // back. It lands 8 pixels in from the left edge, where the indicator is drawn.
        if (check->isChecked() != value.toBool())
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    }
}

// Lets rows replaced after a move go.
void settle()
{
    // processEvents alone does not run deleteLater; sending DeferredDelete events first frees rows
    // that a move replaced before the test reads the widgets again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

void TestTrackEditor::initTestCase()
{
    WindowTests::setUpApplication();

    // The library is built from the server's answers, so a server that is not listening would make
    // every later test meaningless.
    QVERIFY(server.isListening());
    library = std::make_unique<StandInLibrary>(server);
    music = library->makeInHome();
    QVERIFY(!music.isEmpty());
    libraryRun = std::make_unique<LibraryRun>(RunSource::folder(music));
    // The scan must finish here so every track has a selected fix and a status before the editors
    // open.
    QVERIFY(libraryRun->runWorker());
    QVERIFY(libraryRun->albumTitled(QStringLiteral("Harbour Lights")));
    QVERIFY(libraryRun->albumTitled(QStringLiteral("Night Trains")));
}

Track *TestTrackEditor::track(const QString &path) const
{
    // The path must be one the library produced; getAlbumA and getAlbumB give those paths in track
    // order.
    return libraryRun->tracksByPath().value(path);
}

QVector<QPair<int, int>> TestTrackEditor::positions(const Album *album)
{
    QVector<QPair<int, int>> result;
    for (const Track *each : album->getTracks()) {
        // Assumes every track in the album has a selected fix; the albums made by the worker give
        // each one a fix.
        const Fix *fix = each->getSelectedFix();
        result.append({fix->diskNumber, fix->trackNumber});
    }
    return result;
}

// Covers the two row modes, the style-sheet markers on the rows, and how an editor registers
// itself with its track.
void TestTrackEditor::changedRowsAndAllRows()
{
    Track *first = track(library->getAlbumA().at(0));
    QVERIFY(first);
    QCOMPARE(first->getStatus(), TrackStatus::ReadyToFix);
    Fix *fix = first->getSelectedFix();
    {
        // The editor lives only in this block, so its destruction can be checked against the
        // track's editor pointer once the block ends.
        TrackEditor editor;
        editor.setTrack(first);
        QCOMPARE(first->getEditor(), &editor);
        QCOMPARE(editor.getMode(), TrackEditor::ChangesMode);
        QVERIFY(editor.getChangesAction()->isChecked());
        QVERIFY(!editor.getNoChangesLabel());

        // The file's lower-case title, no year and no lyrics are all changes.
        QStringList changed;
        // The names are collected in the fix's tag order, and getRowNames must list the changed
        // rows in that same order for the comparison to hold.
        for (Tag *tag : fix->getTags()) {
            if (tag->isModified())
                changed << tag->getDefinition()->getName();
        }
        QVERIFY(changed.contains(QStringLiteral("title")));
        QVERIFY(changed.contains(QStringLiteral("year")));
        QVERIFY(changed.contains(QStringLiteral("lyrics")));
        QCOMPARE(editor.getRowNames(), changed);

        QLabel *symbol = editor.getSymbolLabel(QStringLiteral("title"));
        QCOMPARE(symbol->text(), QStringLiteral("\u2192"));
        // The tooltip and the "status" property both carry the tag's status as a number, which the
        // style sheet can select on.
        QCOMPARE(symbol->toolTip(), QStringLiteral("2"));
        QCOMPARE(symbol->property("status").toString(), QStringLiteral("2"));
        QVERIFY(symbol->property("symbol").toBool());
        QCOMPARE(editor.getSymbolLabel(QStringLiteral("year"))->text(), QStringLiteral("+"));
        QCOMPARE(shownText(editor.getTagEditor(QStringLiteral("title"))),
                 QStringLiteral("Song A1"));

        // The labels and the file's own values are marked for the style sheet.
        QList<QLabel *> labels;
        QList<QWidget *> olds;
        // Every row label carries the "property" flag, and the file's own value carries "old";
        // both are found by scanning all child widgets.
        for (QWidget *widget : editor.findChildren<QWidget *>()) {
            if (widget->property("property").toBool())
                labels << qobject_cast<QLabel *>(widget);
            if (widget->property("old").toBool())
                olds << widget;
        }
        // Exactly one flagged label per changed row, and every flagged widget must be a QLabel,
        // which the next check confirms.
        QCOMPARE(labels.size(), changed.size());
        QVERIFY(labels.contains(nullptr) == false);
        // Row labels are shown in upper case; comparing a label's text with its upper-cased form
        // proves that.
        QCOMPARE(labels.first()->text(), labels.first()->text().toUpper());
        // The old title is there; the year the file did not have is not.
        QStringList oldTexts;
        for (QWidget *old : olds) {
            if (auto *label = qobject_cast<ElidingLabel *>(old))
                oldTexts << label->getFullText();
        }
        QVERIFY(oldTexts.contains(QStringLiteral("song a1")));

        // In all-tags mode the rows follow Fix::allPropertyDefinitions, unchanged tags included.
        editor.showAll();
        QCOMPARE(editor.getMode(), TrackEditor::AllTagsMode);
        QVERIFY(editor.getAllTagsAction()->isChecked());
        QVERIFY(!editor.getChangesAction()->isChecked());
        QStringList all;
        for (const TagDefinition *definition : Fix::allPropertyDefinitions())
            all << definition->getName();
        QCOMPARE(editor.getRowNames(), all);
        QCOMPARE(all.size(), 25);
    }
    // A closed editor is forgotten by its track.
    QCOMPARE(first->getEditor(), nullptr);

    // As the review's list hands its rows over.
    QStandardItemModel model;
    // The model takes ownership of the item, and the track travels in the ObjectRole as a
    // TrackPointer, the same way the review list stores it.
    auto *item = new QStandardItem;
    item->setData(QVariant::fromValue(TrackPointer(first)), TrackListModel::ObjectRole);
    model.appendRow(item);
    TrackEditor editor;
    editor.setDataFromIndex(model.index(0, 0));
    QCOMPARE(editor.getTrack(), first);
    QCOMPARE(first->getEditor(), &editor);
    // Triggering the close action emits closed exactly once, which is what the list waits for
    // before it removes the panel.
    QSignalSpy closed(&editor, &TrackEditor::closed);
    editor.getCloseAction()->trigger();
    QCOMPARE(closed.count(), 1);
}

// Each row names a property, the editor widget class it should open with, and a value other than
// the proposed one: text, a number and a check box.
void TestTrackEditor::typingBackTheProposedValue_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("editorClass");
    QTest::addColumn<QVariant>("other");
    QTest::addRow("text") << QStringLiteral("title") << QStringLiteral("QLineEdit")
                          << QVariant(QStringLiteral("Song A2 (Live)"));
    QTest::addRow("number") << QStringLiteral("trackNumber") << QStringLiteral("QSpinBox")
                            << QVariant(9);
    QTest::addRow("flag") << QStringLiteral("compilation") << QStringLiteral("QCheckBox")
                          << QVariant(true);
}

// Typing a value equal to the proposal must drop the custom value, not keep an edit that happens
// to match the proposal.
void TestTrackEditor::typingBackTheProposedValue()
{
    QFETCH(QString, property);
    QFETCH(QString, editorClass);
    QFETCH(QVariant, other);

    Track *second = track(library->getAlbumA().at(1));
    TrackEditor editor;
    // Mouse clicks only reach a widget that is shown and exposed, so the window is sized and shown
    // before any click.
    editor.resize(760, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setTrack(second);
    editor.showAll();
    // The spy starts after showAll, so only the typed edits are counted.
    QSignalSpy changed(&editor, &TrackEditor::tagsChanged);

    TagEditor *tagEditor = editor.getTagEditor(property);
    QVERIFY(tagEditor);
    Tag *tag = tagEditor->getTag();
    // The proposed value, the status and the shown text are captured before editing, because the
    // test checks each of them after the value is typed back.
    const QVariant proposed = tag->getPropertyValue();
    const int status = tag->getStatus();
    const QString shown = shownText(tagEditor);
    QVERIFY(!isMarked(tagEditor));
    QVERIFY(!tagEditor->getResetAction());

    // Clicking the displayed value swaps it for an editor widget whose class depends on the tag's
    // type.
    QTest::mouseClick(tagEditor->getDisplayWidget(), Qt::LeftButton);
    QVERIFY(tagEditor->isEditing());
    QWidget *widget = tagEditor->getEditorWidget();
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), editorClass);

    enter(widget, other);
    // Each keystroke updates the tag at once; no separate commit step is needed for line edits,
    // spin boxes or check boxes.
    QVERIFY(tag->hasCustomValue());
    QCOMPARE(tag->getValue().toString(), other.toString());
    QVERIFY(tagEditor->getResetAction());
    QCOMPARE(tagEditor->getResetAction()->text(),
             QStringLiteral("Reset ") + tag->getDefinition()->getLabel());
    QVERIFY(isMarked(tagEditor));
    QCOMPARE(editor.getSymbolLabel(property)->text(), QStringLiteral("\u2192"));
    QVERIFY(!changed.isEmpty());

    // Typing the captured proposal restores the row fully: no reset action, no marker, the
    // original status and the original shown text.
    enter(widget, proposed);
    QVERIFY(!tag->hasCustomValue());
    QVERIFY(!tagEditor->getResetAction());
    QVERIFY(!isMarked(tagEditor));
    QCOMPARE(int(tag->getStatus()), status);
    QCOMPARE(editor.getSymbolLabel(property)->toolTip(), QString::number(status));
    QCOMPARE(shownText(tagEditor), shown);
}

// Resetting must restore the proposal both in the tag and in the open editor widget, then close
// the editor.
void TestTrackEditor::resetPutsBackTheProposedValue()
{
    Track *third = track(library->getAlbumA().at(2));
    TrackEditor editor;
    editor.resize(760, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setTrack(third);

    TagEditor *title = editor.getTagEditor(QStringLiteral("title"));
    title->showEditor();
    auto *line = qobject_cast<QLineEdit *>(title->getEditorWidget());
    QVERIFY(line);
    enter(line, QStringLiteral("Something Else"));
    // The reset action sits inside the line edit, so a user can reach it while typing.
    QVERIFY(line->actions().contains(title->getResetAction()));
    QCOMPARE(shownText(title), QStringLiteral("Something Else"));

    title->getResetAction()->trigger();
    QVERIFY(!title->getTag()->hasCustomValue());
    QCOMPARE(title->getTag()->getValue().toString(), QStringLiteral("Song A3"));
    QCOMPARE(line->text(), QStringLiteral("Song A3"));
    QCOMPARE(shownText(title), QStringLiteral("Song A3"));
    QVERIFY(!title->isEditing());
    QVERIFY(!isMarked(title));
    // The title stays a change against the file even after the reset, because the proposal itself
    // differs from the file's title.
    QCOMPARE(editor.getSymbolLabel(QStringLiteral("title"))->text(), QStringLiteral("\u2192"));

    // The year, a number, likewise.
    TagEditor *year = editor.getTagEditor(QStringLiteral("year"));
    year->showEditor();
    enter(year->getEditorWidget(), 1987);
    QCOMPARE(year->getTag()->getValue().toInt(), 1987);
    year->resetValue();
    QCOMPARE(year->getTag()->getValue().toInt(), 2001);
    QCOMPARE(qobject_cast<QSpinBox *>(year->getEditorWidget())->value(), 2001);
    QCOMPARE(shownText(year), QStringLiteral("2001"));
}

// Lyrics open in a multi-line editor whose text is only taken when Done is pressed, unlike
// single-line values.
void TestTrackEditor::lyricsAreEditedWhole()
{
    Track *sixth = track(library->getAlbumA().at(5));
    TrackEditor editor;
    editor.resize(760, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setTrack(sixth);

    TagEditor *lyrics = editor.getTagEditor(QStringLiteral("lyrics"));
    QVERIFY(lyrics);
    QTest::mouseClick(lyrics->getDisplayWidget(), Qt::LeftButton);
    auto *text = qobject_cast<MultilineEditor *>(lyrics->getEditorWidget());
    QVERIFY(text);
    QVERIFY(lyrics->isEditing());
    QCOMPARE(text->getText(), QString::fromLatin1(StandInLibrary::lyricsText));
    QCOMPARE(text->getResetAction()->text(), QStringLiteral("Reset"));
    QCOMPARE(text->getDoneAction()->text(), QStringLiteral("Done"));

    // Typing over a full selection replaces the old lyrics, and Return puts the newline between
    // the two typed lines.
    text->getTextEdit()->selectAll();
    QTest::keyClicks(text->getTextEdit(), QStringLiteral("Lights on the water"));
    QTest::keyClick(text->getTextEdit(), Qt::Key_Return);
    QTest::keyClicks(text->getTextEdit(), QStringLiteral("and on the quay"));
    // Nothing is taken before "Done".
    QVERIFY(!lyrics->getTag()->hasCustomValue());
    // Done closes the editor and stores the whole text as one value, with the line break kept.
    text->getDoneAction()->trigger();
    QVERIFY(!lyrics->isEditing());
    QCOMPARE(lyrics->getTag()->getValue().toString(),
             QStringLiteral("Lights on the water\nand on the quay"));
    QVERIFY(isMarked(lyrics));

    lyrics->showEditor();
    // Reset from the multi-line editor closes it and shows the proposed lyrics again.
    text->getResetAction()->trigger();
    QVERIFY(!lyrics->isEditing());
    QVERIFY(!lyrics->getTag()->hasCustomValue());
    QCOMPARE(shownText(lyrics), QString::fromLatin1(StandInLibrary::lyricsText));
}

// A hand-made track whose file has a comment and whose fix sets none, so the proposal itself
// removes the comment.
void TestTrackEditor::aClearedCommentStaysCleared()
{
    // The user's option to clear comments, on a file that has one.
    Track song;
    auto *tags = new Tags;
    tags->path = library->getAlbumA().at(0);
    tags->title = QStringLiteral("song a1");
    tags->comment = QStringLiteral("Ripped at home");
    song.setTags(tags);
    // The fix only sets a title; the comment left unset is the cleared comment this test is about.
    auto *fix = new Fix(&song, true);
    fix->title = QStringLiteral("Song A1");
    song.addFix(fix);
    song.setSelectedFix(fix);
    song.setStatus(TrackStatus::ReadyToFix);

    TrackEditor editor;
    editor.resize(760, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setTrack(&song);
    TagEditor *comment = editor.getTagEditor(QStringLiteral("comment"));
    QVERIFY(comment);
    // The clearing is the proposal, not an edit to reset.
    QVERIFY(!isMarked(comment));
    QVERIFY(!comment->getResetAction());
    QCOMPARE(shownText(comment), QString());

    comment->showEditor();
    enter(comment->getEditorWidget(), QStringLiteral("Mine"));
    QVERIFY(isMarked(comment));
    QCOMPARE(comment->getTag()->getValue().toString(), QStringLiteral("Mine"));
    // Erased again: back to the proposal, which still clears the comment.
    enter(comment->getEditorWidget(), QString());
    QVERIFY(!isMarked(comment));
    QVERIFY(comment->getTag()->isModified());
    QCOMPARE(comment->getTag()->getValue().toString(), QString());

    enter(comment->getEditorWidget(), QStringLiteral("Mine again"));
    // Reset after a new edit also lands on the empty proposal rather than on the file's comment.
    comment->getResetAction()->trigger();
    QVERIFY(!isMarked(comment));
    QVERIFY(comment->getTag()->isModified());
    QCOMPARE(comment->getTag()->getValue().toString(), QString());
    QCOMPARE(editor.getSymbolLabel(QStringLiteral("comment"))->text(), QStringLiteral("\u2192"));
    // The editor is detached from this stack-allocated track before the test returns.
    editor.setTrack(nullptr);
}

void TestTrackEditor::playAndShowInFolder()
{
    UrlRecorder desktop;
    // While registered, every file URL that QDesktopServices is asked to open reaches the recorder
    // instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    const QString path = library->getAlbumA().at(0);
    TrackEditor editor;
    editor.setTrack(track(path));
    QCOMPARE(editor.getPlayAction()->text(), QStringLiteral("Play"));
    QCOMPARE(editor.getFolderAction()->text(), QStringLiteral("Show in Folder"));

    editor.getPlayAction()->trigger();
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    QVERIFY(desktop.opened.first().toString().startsWith(QStringLiteral("file://")));
    // No file manager answers here, so the song's folder opens.
    editor.getFolderAction()->trigger();
    // value(1) gives an empty QUrl when only one URL arrived, so a missing second open fails the
    // comparison rather than reading past the end.
    QCOMPARE(desktop.opened.value(1), QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    // With the handler removed, opening goes to the real desktop, which in this environment has
    // nothing to open files or folders.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // A desktop with nothing to open songs or folders says so, each time.
    for (QAction *action : {editor.getPlayAction(), editor.getFolderAction()}) {
        action->trigger();
        // trigger returns before the box is dealt with, so the test polls until the box is the
        // active modal widget.
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        const QString shown =
            action == editor.getPlayAction() ? path : QFileInfo(path).absolutePath();
        QCOMPARE(box->text(),
                 QString(QStringLiteral("No application on this desktop can open ") + shown + '.'));
        // Accepting closes the box, so the next pass waits for a new one; each action must report
        // its failure on its own.
        box->accept();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
}

// The picker splits albums into those by the same artist and all the others, and picking one hides
// it.
void TestTrackEditor::pickerListsTheAlbums()
{
    Album *harbour = libraryRun->albumTitled(QStringLiteral("Harbour Lights"));
    Album *trains = libraryRun->albumTitled(QStringLiteral("Night Trains"));
    Track *fourth = track(library->getAlbumA().at(3));
    AlbumPicker picker(fourth);
    // The picker is on the stack, so deleting it on close would destroy it twice.
    picker.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(picker.getTabs()->tabText(0), QStringLiteral("Same Artist"));
    QCOMPARE(picker.getTabs()->tabText(1), QStringLiteral("All Other"));
    auto titles = [](QListWidget *list) {
        QStringList result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
        return result;
    };
    // Same-artist entries read "title — artist (year)".
    QCOMPARE(titles(picker.getSameArtistList()),
             QStringList{QStringLiteral("Harbour Lights \u2014 Ann Vale (2001)")});
    QCOMPARE(titles(picker.getOtherList()).size(), 1);
    QVERIFY(titles(picker.getOtherList()).first().startsWith(QStringLiteral("Night Trains")));

    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // QSignalSpy can only store an Album pointer argument once that type is registered with the
    // meta-type system.
    qRegisterMetaType<Album *>();
    QSignalSpy picked(&picker, &AlbumPicker::albumPicked);
    picker.getTabs()->setCurrentIndex(1);
    QListWidget *other = picker.getOtherList();
    // Item rectangles are in viewport coordinates, so the click is sent to the viewport at the
    // centre of the first item.
    QTest::mouseClick(
        other->viewport(), Qt::LeftButton, {}, other->visualItemRect(other->item(0)).center());
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().first().value<Album *>(), trains);
    QVERIFY(!picker.isVisible());
    Q_UNUSED(harbour)
}

// Placing a track on the album it already belongs to must not reorder the album or move anything.
void TestTrackEditor::pickingItsOwnAlbumKeepsTheOrder()
{
    Album *harbour = libraryRun->albumTitled(QStringLiteral("Harbour Lights"));
    Album *trains = libraryRun->albumTitled(QStringLiteral("Night Trains"));
    Track *third = track(library->getAlbumA().at(2));
    const QVector<Track *> order = harbour->getTracks();
    const QVector<QPair<int, int>> before = positions(harbour);
    QVERIFY(std::is_sorted(before.begin(), before.end()));
    // A track the lookups gave up on is ready once the user places it.
    third->setStatus(TrackStatus::CannotFix);

    TrackEditor editor;
    editor.setTrack(third);
    editor.showAll();
    QSignalSpy changed(&editor, &TrackEditor::tagsChanged);
    // handleAlbumPicked is called directly, skipping the picker, with the album the track is
    // already on.
    editor.getTagEditor(QStringLiteral("albumString"))->handleAlbumPicked(harbour);
    // Processes the deferred deletion of any rows the move replaced.
    settle();

    QCOMPARE(third->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(third->getSelectedFix()->getAlbum(), harbour);
    // The same Track objects are listed in the same order as before the pick.
    QCOMPARE(harbour->getTracks(), order);
    const QVector<QPair<int, int>> after = positions(harbour);
    QVERIFY(std::is_sorted(after.begin(), after.end()));
    QVERIFY(harbour->isChecked());
    QVERIFY(trains->isChecked());
    // Exactly one tagsChanged, even though nothing moved.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(shownText(editor.getTagEditor(QStringLiteral("albumString"))),
             QStringLiteral("Harbour Lights"));
}

// Moves the first track to the other album through the picker, then back by a direct call, and
// checks numbering, statuses and completeness on both sides.
void TestTrackEditor::movingToAnotherAlbumAndBack()
{
    Album *harbour = libraryRun->albumTitled(QStringLiteral("Harbour Lights"));
    Album *trains = libraryRun->albumTitled(QStringLiteral("Night Trains"));
    Track *first = track(library->getAlbumA().at(0));
    // The original fix is kept so the return trip can be checked to reselect this same object.
    Fix *original = first->getSelectedFix();

    TrackEditor editor;
    editor.resize(760, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setTrack(first);
    // The file already names the album: only all tags show it.
    editor.showAll();
    QSignalSpy changed(&editor, &TrackEditor::tagsChanged);

    // The button beside the album's value, without editing the value first.
    TagEditor *album = editor.getTagEditor(QStringLiteral("albumString"));
    // The pick button is shown next to the value even when the row is not being edited.
    QToolButton *button = album->getPickAlbumButton();
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Pick an Album..."));
    QVERIFY(!album->isEditing());
    QTest::mouseClick(button, Qt::LeftButton);
    AlbumPicker *picker = album->getAlbumPicker();
    QVERIFY(picker);
    // The picker may be shown after the click returns, so the test polls.
    QTRY_VERIFY(picker->isVisible());
    QListWidget *other = picker->getOtherList();
    // Night Trains is the only entry in the other-albums tab, so it is the first item there.
    picker->getTabs()->setCurrentWidget(other);
    QTest::mouseClick(
        other->viewport(), Qt::LeftButton, {}, other->visualItemRect(other->item(0)).center());
    settle();

    QCOMPARE(changed.count(), 1);
    QCOMPARE(first->getSelectedFix()->getAlbum(), trains);
    QVERIFY(!harbour->getTracks().contains(first));
    QVERIFY(trains->getTracks().contains(first));
    // Night Trains' first disc has three songs: the newcomer is the fourth.
    QCOMPARE(first->getSelectedFix()->diskNumber, 1);
    QCOMPARE(first->getSelectedFix()->trackNumber, 4);
    // Nobody else's box changed.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(track(library->getAlbumA().at(i))->getStatus(), TrackStatus::ReadyToFix);
        QCOMPARE(track(library->getAlbumB().at(i))->getStatus(), TrackStatus::ReadyToFix);
    }
    QVERIFY(harbour->isChecked());
    QVERIFY(trains->isChecked());
    // Harbour Lights now holds 5 of its 6 tracks, and the list's note says so.
    QCOMPARE(TrackListModel::noteFor(harbour), QStringLiteral("Incomplete: 5 of 6 tracks"));
    QCOMPARE(shownText(editor.getTagEditor(QStringLiteral("albumString"))),
             QStringLiteral("Night Trains"));
    QCOMPARE(editor.getSymbolLabel(QStringLiteral("albumString"))->text(),
             QStringLiteral("\u2192"));
    // The song keeps its own title on the other album.
    QCOMPARE(first->getSelectedFix()->title, QStringLiteral("Song A1"));

    // Moving back without the picker goes through the same handler.
    editor.getTagEditor(QStringLiteral("albumString"))->handleAlbumPicked(harbour);
    settle();
    QCOMPARE(changed.count(), 2);
    // Returning reselects the original fix object, track number 1 included, rather than building a
    // new one.
    QCOMPARE(first->getSelectedFix(), original);
    QCOMPARE(original->trackNumber, 1);
    QVERIFY(!trains->getTracks().contains(first));
    QVERIFY(harbour->getTracks().contains(first));
    const QVector<QPair<int, int>> after = positions(harbour);
    QVERIFY(std::is_sorted(after.begin(), after.end()));
    // With the song back, both albums are complete again and the note goes away, so later tests
    // see the library as it was.
    QCOMPARE(harbour->getCompleteness(), Album::Completeness::Complete);
    QCOMPARE(trains->getCompleteness(), Album::Completeness::Complete);
    QCOMPARE(TrackListModel::noteFor(harbour), QString());
}

// Rows give a status, a stored reason, a track number to type (0 means no edit) and the text
// expected at the top of the editor.
void TestTrackEditor::reasonAtTheTop_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("shown");
    QTest::addRow("ready") << int(TrackStatus::ReadyToFix) << QString() << 0 << QString();
    QTest::addRow("not identified")
        << int(TrackStatus::CannotFix)
        << QStringLiteral("AcoustID knows no recording that sounds like it") << 0
        << QStringLiteral("AcoustID knows no recording that sounds like it");
    QTest::addRow("unchecked") << int(TrackStatus::DontFix) << QStringLiteral("Unchecked by you")
                               << 0 << QStringLiteral("Unchecked by you");
    // Typing 3 puts the second song on the place of the third, whose title the reason then quotes.
    QTest::addRow("on the place of another")
        << int(TrackStatus::ReadyToFix) << QString() << 3
        << QStringLiteral("Same disk and track number as \u201cSong A3\u201d");
}

void TestTrackEditor::reasonAtTheTop()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(int, number);
    QFETCH(QString, shown);
    Track *second = track(library->getAlbumA().at(1));
    // The track's status and reason are saved here and put back at the end, because later tests
    // reuse this track.
    const TrackStatus::Code before = second->getStatus();
    const QString beforeReason = second->getReason();
    second->setStatus(TrackStatus::Code(status));
    second->setReason(reason);
    {
        TrackEditor editor;
        editor.resize(760, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setTrack(second);
        editor.showAll();
        if (number > 0) {
            // The user gives it the number of the next song.
            TagEditor *trackNumber = editor.getTagEditor(QStringLiteral("trackNumber"));
            trackNumber->showEditor();
            enter(trackNumber->getEditorWidget(), number);
            // Closing the editor keeps the typed number; the reason is read after that.
            trackNumber->hideEditor();
        }
        QCOMPARE(editor.getReasonLabel()->text(), shown);
        // The reason label is hidden whenever it has no text.
        QCOMPARE(editor.getReasonLabel()->isVisible(), !shown.isEmpty());
        if (number > 0) {
            // Resetting the number removes the clash, and with it the reason.
            editor.getTagEditor(QStringLiteral("trackNumber"))->resetValue();
            QVERIFY(!editor.getReasonLabel()->isVisible());
        }
        editor.setTrack(nullptr);
    }
    second->setReason(beforeReason);
    second->setStatus(before);
}

// Info mode lists location, duplicate, size, date, duration and MusicBrainz links from the file's
// tags.
void TestTrackEditor::fileInformation()
{
    const QString path = library->getAlbumA().at(0);
    Track *first = track(path);
    TrackEditor editor;
    editor.setTrack(first);
    editor.showInfo();
    QCOMPARE(editor.getMode(), TrackEditor::InfoMode);
    QVERIFY(editor.getInfoAction()->isChecked());
    const QFileInfo info(path);
    QCOMPARE(editor.getInfoText(QStringLiteral("Location")), path);
    QCOMPARE(editor.getInfoText(QStringLiteral("Duplicate of")), QString());
    // In kilobytes of 1024 bytes, as file managers show them (Qt writes "kB").
    QVERIFY(info.size() > 1024 && info.size() < 1024 * 1024);
    QCOMPARE(editor.getInfoText(QStringLiteral("Size")),
             QString(QString::number(info.size() / 1024.0, 'f', 1) + QStringLiteral(" kB")));
    // Only the year is checked, since the rest of the date's text follows the locale.
    QVERIFY(editor.getInfoText(QStringLiteral("Date modified"))
                .contains(QString::number(info.lastModified().date().year())));
    // The songs of the library last a few seconds.
    QVERIFY(first->getDuration() > 0);
    // The padded format assumes a duration under a minute: 7 seconds shows as "0:07".
    QCOMPARE(editor.getInfoText(QStringLiteral("Duration")),
             QStringLiteral("0:%1").arg(first->getDuration(), 2, 10, QLatin1Char('0')));

    Track *copy = track(library->getDuplicate());
    QCOMPARE(copy->getStatus(), TrackStatus::Duplicate);
    editor.setTrack(copy);
    // Switching tracks keeps the mode the editor was already in.
    QCOMPARE(editor.getMode(), TrackEditor::InfoMode);
    QCOMPARE(editor.getInfoText(QStringLiteral("Location")), library->getDuplicate());
    // The duplicate points back to the file it copies, by path.
    QCOMPARE(editor.getInfoText(QStringLiteral("Duplicate of")), path);
    // The stand-ins name nothing by a real identifier: no links.
    QCOMPARE(editor.getInfoText(QStringLiteral("Recording")), QString());

    // The file's identifiers link to their pages at MusicBrainz.
    const QString recording = QStringLiteral("8f3471b5-7e6a-48da-86a9-c1c07a0f47ae");
    const QString release = QStringLiteral("a5b6c7d8-1111-4111-8111-111111111111");
    // A track built only from tags carrying identifiers, so links can be checked without a lookup.
    Track linked;
    auto *tags = new Tags;
    tags->path = path;
    tags->setRecordingMbid(recording);
    tags->setReleaseMbid(release);
    linked.setTags(tags);
    editor.setTrack(&linked);
    editor.showInfo();
    QCOMPARE(
        editor.getInfoText(QStringLiteral("Recording")),
        QStringLiteral("<a href=\"https://musicbrainz.org/recording/%1\">%1</a>").arg(recording));
    QCOMPARE(editor.getInfoText(QStringLiteral("Release")),
             QStringLiteral("<a href=\"https://musicbrainz.org/release/%1\">%1</a>").arg(release));
    // The screenshot is taken after the checks, so it shows the links.
    editor.resize(600, 300);
    editor.show();
    QVERIFY(WindowTests::saveScreenshot(editor, QStringLiteral("trackeditor-identifiers")));
    editor.setTrack(nullptr);
}

// Under an hour the format is m:ss; from 3600 seconds it is h:mm:ss, so 3725 splits into 1 h, 2
// min, 5 s and shows "1:02:05".
void TestTrackEditor::durations_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::addRow("nothing") << 0 << QStringLiteral("0:00");
    QTest::addRow("a song") << 245 << QStringLiteral("4:05");
    QTest::addRow("just under an hour") << 3599 << QStringLiteral("59:59");
    QTest::addRow("an hour") << 3600 << QStringLiteral("1:00:00");
    QTest::addRow("a long mix") << 3725 << QStringLiteral("1:02:05");
    QTest::addRow("an audio book") << 36061 << QStringLiteral("10:01:01");
}

void TestTrackEditor::durations()
{
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    QCOMPARE(TrackEditor::formatDuration(seconds), shown);
}

// Each row saves the same screenshots under a light or a dark palette, told apart by a suffix on
// the file name.
void TestTrackEditor::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addRow("light") << false;
    QTest::addRow("dark") << true;
}

void TestTrackEditor::pictures()
{
    QFETCH(bool, dark);
    // The application palette is saved so the dark row can restore it for the tests that follow.
    const QPalette before = QApplication::palette();
    if (dark)
        QApplication::setPalette(WindowTests::darkPalette());
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");

    QWidget window;
    // A zero-margin layout makes the window hug the editor, so the screenshots show only the
    // panel.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *editor = new TrackEditor(&window);
    layout->addWidget(editor);
    window.resize(820, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    editor->setTrack(track(library->getAlbumA().at(4)));
    // One edited value, to show how it is marked.
    TagEditor *title = editor->getTagEditor(QStringLiteral("title"));
    // Setting the value directly marks one row as edited without opening its editor widget.
    title->handleValueChange(QStringLiteral("Song A5 (Harbour Mix)"));

    // Events are processed before and after the resize so the layout settles at a height of at
    // least 200 pixels before each capture.
    auto save = [&](const QString &name) {
        QCoreApplication::processEvents();
        window.resize(window.width(), qMax(200, window.sizeHint().height()));
        QCoreApplication::processEvents();
        QVERIFY(
            WindowTests::saveScreenshot(window, QStringLiteral("track-editor-") + name + suffix));
    };
    save(QStringLiteral("changes"));
    editor->showAll();
    save(QStringLiteral("all-tags"));
    editor->showInfo();
    save(QStringLiteral("file-information"));

    editor->showAll();
    TagEditor *album = editor->getTagEditor(QStringLiteral("albumString"));
    album->getPickAlbumButton()->click();
    QVERIFY(album->getAlbumPicker());
    QTRY_VERIFY(album->getAlbumPicker()->isVisible());
    QVERIFY(WindowTests::saveScreenshot(*album->getAlbumPicker(),
                                        QStringLiteral("album-picker") + suffix));
    // The title is reset afterwards so this track is left with no custom value.
    album->getAlbumPicker()->close();
    editor->showChanges();
    editor->getTagEditor(QStringLiteral("title"))->resetValue();
    QVERIFY(!editor->getTagEditor(QStringLiteral("title"))->getTag()->hasCustomValue());

    QApplication::setPalette(before);
}

// Edits made in the editor must reach the file when the fixer runs, while unedited values follow
// the proposal.
void TestTrackEditor::editedValuesAreWritten()
{
    const QString path = library->getAlbumB().at(1);
    Track *second = track(path);
    {
        TrackEditor editor;
        editor.resize(760, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setTrack(second);
        TagEditor *title = editor.getTagEditor(QStringLiteral("title"));
        title->showEditor();
        enter(title->getEditorWidget(), QStringLiteral("Nocturne for a Night Train"));
        TagEditor *year = editor.getTagEditor(QStringLiteral("year"));
        year->showEditor();
        enter(year->getEditorWidget(), 1998);
        // The title editor stays open; its typed value is already stored, which the written file
        // confirms.
        year->hideEditor();
    }
    QCOMPARE(second->getStatus(), TrackStatus::ReadyToFix);
    // The fixer writes every ReadyToFix track, and this one turns Fixed.
    QVERIFY(libraryRun->runFixer());
    QCOMPARE(second->getStatus(), TrackStatus::Fixed);

    // Reads the written file back with the generic tag reader to compare it with the edits.
    std::unique_ptr<Tags> written(GenericFormat::load(path));
    QCOMPARE(written->title, QStringLiteral("Nocturne for a Night Train"));
    QCOMPARE(written->getYear(), 1998);
    // What was not edited is what the fix proposed.
    QCOMPARE(written->getAlbumString(), QStringLiteral("Night Trains"));
    QCOMPARE(written->trackNumber, 2);
    // And the other songs as proposed.
    std::unique_ptr<Tags> neighbour(GenericFormat::load(library->getAlbumB().at(2)));
    QCOMPARE(neighbour->title, QStringLiteral("Song B3"));
}

// Depends on editedValuesAreWritten: the rescan sees the written files as matching their
// proposals.
void TestTrackEditor::fixThatChangesNothing()
{
    // A second run over the files just written finds nothing to change.
    QVERIFY(libraryRun->runWorker());
    Track *third = track(library->getAlbumB().at(2));
    QVERIFY(third);
    QCOMPARE(third->getStatus(), TrackStatus::AlreadyFixed);

    TrackEditor editor;
    editor.setTrack(third);
    // In changes mode a track with nothing to change shows only the "No changes" label.
    QVERIFY(editor.getNoChangesLabel());
    QCOMPARE(editor.getNoChangesLabel()->text(), QStringLiteral("No changes"));
    QVERIFY(editor.getRowNames().isEmpty());

    editor.showAll();
    QVERIFY(!editor.getNoChangesLabel());
    QCOMPARE(editor.getRowNames().size(), 25);
    // Unchanged rows show "=" in all-tags mode.
    QCOMPARE(editor.getSymbolLabel(QStringLiteral("title"))->text(), QStringLiteral("="));

    editor.showChanges();
    // Going back to changes mode brings the label back.
    QVERIFY(editor.getNoChangesLabel());
}

// Creates the application and runs the slots in the order they are declared.
QTEST_MAIN(TestTrackEditor)
#include "tst_trackeditor.moc"
