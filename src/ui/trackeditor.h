#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QGridLayout;
class QLabel;
class QModelIndex;
class QToolBar;
class Tag;
class TagEditor;
class Track;

// The panel that opens under a track in the review: tag by tag the file's
// value, what changes and the proposed value, which the user may override,
// reset, or (for the album) replace by moving the track to another album; or
// the file's own particulars.
class TrackEditor : public QWidget
{
    Q_OBJECT

public:
    enum Mode { ChangesMode, AllTagsMode, InfoMode };

    explicit TrackEditor(QWidget *parent = nullptr);
    ~TrackEditor() override;

    Track *getTrack() const;
    Mode getMode() const { return mode; }

    // Rows of tags, every tag or only those the fix changes.
    void layoutProperties(bool changesOnly);

    // The row of a property, while it shows.
    TagEditor *getTagEditor(const QString &name) const;
    QLabel *getSymbolLabel(const QString &name) const;
    // The property names of the rows shown, in order.
    QStringList getRowNames() const;
    // Above the rows: why the track is left as it is, or which other track
    // has its numbers; hidden when there is nothing to say.
    QLabel *getReasonLabel() const { return reasonLabel; }
    // Shown instead of rows when there are none; null otherwise.
    QLabel *getNoChangesLabel() const { return noChangesLabel; }
    // The value of a row of file information by its label ("Size"); empty
    // when there is no such row.
    QString getInfoText(const QString &label) const;

    QAction *getChangesAction() const { return changesAction; }
    QAction *getAllTagsAction() const { return allTagsAction; }
    QAction *getInfoAction() const { return infoAction; }
    QAction *getPlayAction() const { return playAction; }
    QAction *getFolderAction() const { return folderAction; }
    QAction *getCloseAction() const { return closeAction; }

    // "1:02:03" from an hour up, "4:05" below.
    static QString formatDuration(int seconds);

public slots:
    void setDataFromIndex(const QModelIndex &index);
    void setTrack(Track *track);
    void showChanges();
    void showAll();
    void showInfo();
    void playTrack();
    void showFolder();
    void close();

signals:
    void sizeChanged();
    void closed();
    // A value changed or the track moved to another album.
    void tagsChanged();

private:
    QWidget *newPage();
    void addTagRow(int row, Tag *tag);
    void addInfoRow(const QString &label, const QString &value, Qt::TextElideMode elide);
    // A row linking the MusicBrainz page of the entity ("recording",
    // "release"); none without an identifier.
    void addLinkRow(const QString &label, const QString &entity, const QString &id);
    QLabel *propertyLabel(const QString &text);
    void updateSymbol(Tag *tag);
    void tagValueChanged(Tag *tag);
    void albumChanged();
    void clearPage();
    void pageChanged();
    void updateReason();

    QPointer<Track> track;
    Mode mode = ChangesMode;
    QToolBar *toolBar = nullptr;
    QActionGroup *modeGroup = nullptr;
    QAction *changesAction = nullptr;
    QAction *allTagsAction = nullptr;
    QAction *infoAction = nullptr;
    QAction *playAction = nullptr;
    QAction *folderAction = nullptr;
    QAction *closeAction = nullptr;
    QWidget *area = nullptr;
    QLabel *reasonLabel = nullptr;
    QWidget *page = nullptr;
    QGridLayout *grid = nullptr;
    QLabel *noChangesLabel = nullptr;
    QStringList rowNames;
    QHash<QString, TagEditor *> tagEditors;
    QHash<QString, QLabel *> symbolLabels;
    QHash<QString, QLabel *> infoValues;
};
