/*
 * Lists the mounted removable volumes from the supplied function and polls it every two seconds,
 * so the list follows drives as they are put in or taken out. On OK it records the chosen volume's
 * root and accepts. m_listed holds the volumes behind the rows, so choose can map a row index
 * straight to its root.
 */
#include "ui/admin/RemovableVolumeDialog.h"

#include "ui_RemovableVolumeDialog.h"

#include "ui/platform/MessageService.h"

#include <QTimer>

RemovableVolumeDialog::RemovableVolumeDialog(std::function<QList<RemovableVolume>()> volumes, MessageService &messages,
                                             QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::RemovableVolumeDialog>())
    , m_volumes(std::move(volumes))
    , m_messages(messages)
{
    m_ui->setupUi(this);
    connect(m_ui->okButton, &QPushButton::clicked, this, &RemovableVolumeDialog::choose);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    // A stick put in or taken out while the window is open shows up without reopening it.
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &RemovableVolumeDialog::refresh);
    poll->start(2000);
}

RemovableVolumeDialog::~RemovableVolumeDialog() = default;

void RemovableVolumeDialog::refresh()
{
    // A missing function counts as no volumes at all.
    const QList<RemovableVolume> now = m_volumes ? m_volumes() : QList<RemovableVolume>();
    QStringList shown;
    for (const RemovableVolume &volume : now)
        shown << volume.display();
    QStringList listed;
    for (const RemovableVolume &volume : std::as_const(m_listed))
        listed << volume.display();
    // Comparing display texts means the list is rebuilt only on a real change, so the user's
    // selection survives each poll; a rebuild clears it.
    if (shown == listed && m_ui->volumeList->topLevelItemCount() == shown.size())
        return;
    m_listed = now;
    m_ui->volumeList->clear();
    for (const QString &text : std::as_const(shown))
        m_ui->volumeList->addTopLevelItem(new QTreeWidgetItem({text}));
}

void RemovableVolumeDialog::choose()
{
    const int row = m_ui->volumeList->indexOfTopLevelItem(m_ui->volumeList->currentItem());
    // With no current item the index is -1, so an empty selection falls into this branch as well.
    if (row < 0 || row >= m_listed.size()) {
        m_messages.notice(this, QStringLiteral("请选择U盘"));
        return;
    }
    m_chosen = m_listed.at(row).root;
    accept();
}
