#include "ui/aboutview.h"

#include "base/configuration.h"
#include "base/constants.h"
#include "ui/iconutils.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

AboutView::AboutView(QWidget *parent)
    : ViewWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(10);
    layout->addStretch(2);

    auto *logo = new QLabel(this);
    logo->setPixmap(IconUtils::appIcon().pixmap(QSize(128, 128)));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);

    const QString site = Configuration::getWebsiteUrl();
    text = new QLabel(this);
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignCenter);
    text->setOpenExternalLinks(true);
    text->setText(QStringLiteral("<html><style>a { color: palette(text); text-decoration: none; "
                                 "font-weight: bold }</style><body><h1 style='font-weight:300'>%1"
                                 "</h1><p>%2</p><p><a href=\"%3/\">%3</a></p></body></html>")
                      .arg(QLatin1String(Constants::NAME),
                           tr("Version %1").arg(QLatin1String(Constants::VERSION)),
                           site.toHtmlEscaped()));
    layout->addWidget(text);
    layout->addStretch(3);

    bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *back = new QAction(tr("Back"), this);
    IconUtils::setIcon(back, QStringLiteral("go-previous"));
    connect(back, &QAction::triggered, this, &AboutView::done);
    bar->addAction(back);
}

QString AboutView::title()
{
    return tr("About");
}

QString AboutView::getText() const
{
    return text->text();
}
