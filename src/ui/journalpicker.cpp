/*
 * Builds a dialog listing the given journals, one row each with local date, folder and change
 * count, and stores each journal's id in its row for chosenJournal to read. Rows already undone
 * are disabled, the first enabled row is preselected, and the Undo button follows whether an
 * enabled row is selected.
 */
#include "ui/journalpicker.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString changesText(const ChangeJournal::Info &info)
{
    // Example: 3 files and 1 move, undone, reads "3 file(s), 1 duplicate(s) moved (undone)" before
    // plural translation; 0 moves add nothing.
    QString text = JournalPicker::tr("%n file(s)", nullptr, info.files);
    if (info.moves > 0)
        text += JournalPicker::tr(", %n duplicate(s) moved", nullptr, info.moves);
    if (info.undone)
        text += JournalPicker::tr(" (undone)");
    return text;
}

} // namespace

JournalPicker::JournalPicker(const QVector<ChangeJournal::Info> &journals, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Undo Earlier Changes"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("Choose the changes to take back. Files changed since by another "
                                "program are left as they are."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // A folder's own name, at its end, tells it best.
    list->setTextElideMode(Qt::ElideMiddle);
    list->setHeaderLabels({tr("Date"), tr("Music Folder"), tr("Files Changed")});
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // The default locale formats the dates, each converted to local time.
    const QLocale locale;
    for (const ChangeJournal::Info &info : journals) {
        // Only a run over the Apple Music library has no folder or list of
        // its own.
        const QString folder = info.musicFolder.isEmpty()
                                   ? tr("Apple Music Library")
                                   : QDir::toNativeSeparators(info.musicFolder);
        auto *item =
            new QTreeWidgetItem(list,
                                {locale.toString(info.date.toLocalTime(), QLocale::ShortFormat),
                                 folder,
                                 changesText(info)});
        // The id kept in column 0 under UserRole is what chosenJournal returns.
        item->setData(0, Qt::UserRole, info.id);
        item->setToolTip(1, folder);
        // Taken back already: a second time would change nothing.
        if (info.undone)
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
    layout->addWidget(list);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    undoButton = buttons->addButton(tr("Undo"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Both the button and a double click go through chosenJournal, so a disabled row can never
        // be accepted.
        undoButton->setEnabled(!chosenJournal().isEmpty());
    });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!chosenJournal().isEmpty())
            accept();
    });
    // The newest changes that can still be taken back are the likely choice.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->flags() & Qt::ItemIsEnabled) {
            list->setCurrentItem(item);
            break;
        }
    }
    // With no enabled row nothing is selected, and Undo starts disabled.
    undoButton->setEnabled(!chosenJournal().isEmpty());
    resize(780, 340);
}

QString JournalPicker::chosenJournal() const
{
    const QList<QTreeWidgetItem *> chosen = list->selectedItems();
    // Only the first selected row counts, and a disabled one yields an empty result.
    if (chosen.isEmpty() || !(chosen.first()->flags() & Qt::ItemIsEnabled))
        return QString();
    return chosen.first()->data(0, Qt::UserRole).toString();
}
