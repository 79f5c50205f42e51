#include "ui/preferencesview.h"

#include "base/option.h"
#include "platform/applescriptutils.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/painterutils.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

PreferencesView::PreferencesView(QWidget *parent)
    : ViewWidget(parent)
{
    // The options scroll in a short window rather than hold it taller than
    // the user made it.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAccessibleName(tr("Fix Options"));
    auto *content = new QWidget(scroll);
    auto *own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(scroll);

    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(40, 30, 40, 30);
    outer->addStretch(1);

    auto *column = new QWidget(content);
    column->setFixedWidth(440);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *heading = new QLabel(tr("Fix Options"), column);
    heading->setFont(FontUtils::light(20));
    heading->setProperty("heading", true);
    layout->addWidget(heading);
    layout->addSpacing(14);

    // Two options only ever talk to the Music application: where it cannot be
    // reached they would do nothing, so they are not offered.
    const bool appleMusic = AppleScriptUtils::isAvailable();
    const QStringList appleMusicKeys{QStringLiteral("missingFiles"),
                                     QStringLiteral("updateITunes")};
    for (Option *option : Option::all()) {
        const bool offered = appleMusic || !appleMusicKeys.contains(option->getKey());
        auto *box = new QCheckBox(option->getName(), column);
        box->setFont(FontUtils::medium());
        box->setToolTip(option->getDescription());
        box->setChecked(option->getValue());
        box->setProperty("option", QVariant::fromValue<QObject *>(option));
        connect(box, &QCheckBox::toggled, option, &Option::setValue);
        connect(option, &Option::valueChanged, box, [box](bool value) {
            // Only the box follows: were its toggle to reach the option, a
            // restored default would be written back into the settings as if
            // the user had chosen it, and never follow a changed default.
            const QSignalBlocker blocker(box);
            box->setChecked(value);
        });
        layout->addWidget(box);

        // The description under the box, lined up with its text.
        auto *description = new QLabel(option->getDescription(), column);
        description->setFont(FontUtils::small());
        PainterUtils::setSecondaryText(description);
        descriptions.append(description);
        description->setWordWrap(true);
        description->setIndent(
            box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box));
        layout->addWidget(description);
        checkBoxes.append(box);
        if (!offered) {
            box->hide();
            description->hide();
            continue;
        }
        layout->addSpacing(10);
    }
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    scroll->setWidget(content);

    bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *back = new QAction(tr("Back"), this);
    IconUtils::setIcon(back, QStringLiteral("go-previous"));
    connect(back, &QAction::triggered, this, &PreferencesView::done);
    bar->addAction(back);
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto *restore = new QAction(tr("Restore Defaults"), this);
    IconUtils::setIcon(restore, QStringLiteral("refresh"));
    connect(restore, &QAction::triggered, this, &PreferencesView::restoreDefaults);
    bar->addAction(restore);
}

void PreferencesView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        for (QWidget *description : qAsConst(descriptions))
            PainterUtils::setSecondaryText(description);
    }
    ViewWidget::changeEvent(event);
}

QString PreferencesView::title()
{
    return tr("Preferences");
}

void PreferencesView::restoreDefaults()
{
    Option::resetAll();
}
