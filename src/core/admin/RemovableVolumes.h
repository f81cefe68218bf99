#pragma once

#include <QList>
#include <QString>

// Mounted removable volumes (USB sticks, memory cards) a backup can be written to.
struct RemovableVolume
{
    QString root;  // mount point
    QString label; // volume label, may be empty
    // "挂载点(卷标)", or the mount point alone when the label is blank.
    QString display() const;
};

// Where the system describes its volumes; tests point these at a faked tree.
struct VolumeSources
{
    QString mounts = QStringLiteral("/proc/self/mounts");   // "device mountpoint type options …" per line
    QString sysBlock = QStringLiteral("/sys/class/block");  // <device>/removable, or the parent disk's flag
    QString byLabel = QStringLiteral("/dev/disk/by-label"); // links named by label pointing at the devices
};

// Volumes whose block device (or the disk it is a partition of) carries the removable flag, in mount order.
QList<RemovableVolume> removableVolumes(const VolumeSources &sources = {});
