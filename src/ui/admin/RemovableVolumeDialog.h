#pragma once

#include "core/admin/RemovableVolumes.h"

#include <QDialog>

#include <functional>
#include <memory>

class MessageService;

namespace Ui {
class RemovableVolumeDialog;
}

// "请选择U盘": the mounted removable volumes; the chosen one's mount point is where the backup goes.
class RemovableVolumeDialog : public QDialog
{
    Q_OBJECT

public:
    RemovableVolumeDialog(std::function<QList<RemovableVolume>()> volumes, MessageService &messages,
                          QWidget *parent = nullptr);
    ~RemovableVolumeDialog() override;

    QString chosenRoot() const { return m_chosen; }
    // Lists the volumes again (shown, and whenever the window is asked to).
    void refresh();

private:
    void choose();

    std::unique_ptr<Ui::RemovableVolumeDialog> m_ui;
    std::function<QList<RemovableVolume>()> m_volumes;
    MessageService &m_messages;
    QList<RemovableVolume> m_listed;
    QString m_chosen;
};
