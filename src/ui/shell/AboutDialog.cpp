/*
 * Builds the about dialog: an optional logo, the program title, the owner's name and the version
 * line above an upgrade button and a close button. The upgrade button runs the given callback and
 * then accepts, so exec() returns Accepted after an upgrade and Rejected after Close.
 */
#include "ui/shell/AboutDialog.h"

#include "core/base/PhotoFile.h"
#include "core/shell/ProgramVersion.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(const QString &programTitle, const QString &kindergartenName, const QString &logoFile,
                         std::function<void()> upgrade, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("关于"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("logoImage"));
    // A logo file that is missing or cannot be read hides the picture label, so the texts start at
    // the left edge.
    if (const QImage logo = PhotoFile::image(logoFile); !logo.isNull())
        picture->setPixmap(QPixmap::fromImage(logo).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        picture->hide();
    auto *title = new QLabel(programTitle, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(17);
    title->setFont(titleFont);
    // A blank kindergarten name is shown as the unregistered-unit placeholder rather than as an
    // empty line.
    auto *owner = new QLabel(kindergartenName.isEmpty() ? QStringLiteral("未注册单位") : kindergartenName, this);
    owner->setObjectName(QStringLiteral("ownerLabel"));
    auto *version = new QLabel(QStringLiteral("（版本号 V%1  2013年6月21日）").arg(programVersion()), this);
    version->setObjectName(QStringLiteral("versionLabel"));

    auto *upgradeButton = new QPushButton(QStringLiteral("软件升级"), this);
    upgradeButton->setObjectName(QStringLiteral("upgradeButton"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Enter closes the dialog, because the default button is Close and not Upgrade.
    closeButton->setDefault(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(owner);
    texts->addWidget(version);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(upgradeButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 18);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The dialog is fixed at the layout's size hint, so it grows with a long title and cannot be
    // resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The callback is captured by copy, so it stays valid after the constructor returns. A null
    // callback only closes the dialog.
    connect(upgradeButton, &QPushButton::clicked, this, [this, upgrade] {
        if (upgrade)
            upgrade();
        accept();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}
