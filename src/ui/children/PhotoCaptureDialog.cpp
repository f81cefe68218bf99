/*
 * Runs the capture in stages. openCamera streams the first video input into a sink whose frames
 * are scaled into the live label. freeze grabs that label's pixels into the FrozenPicture. Each
 * mouse move over the picture then recuts the selected area and shows it scaled in the preview.
 * The size combo picks the selection size by its index into PhotoSelection::sizes. finish keeps
 * the last previewed area as the photo, stops the camera and accepts; cancel only rejects, and the
 * destructor stops the camera.
 */
#include "ui/children/PhotoCaptureDialog.h"

#include "core/children/PhotoSelection.h"
#include "ui/children/FrozenPicture.h"

#include <QCamera>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
const QSize liveSize(400, 322);
const QSize frozenSize(398, 341);
const QSize previewSize(199, 287);
} // namespace

PhotoCaptureDialog::PhotoCaptureDialog(QWidget *parent)
    : QDialog(parent)
    , m_live(new QLabel(this))
    , m_frozenPicture(new FrozenPicture(frozenSize, this))
    , m_preview(new QLabel(this))
    , m_sizes(new QComboBox(this))
{
    setObjectName(QStringLiteral("PhotoCaptureDialog"));
    setWindowTitle(QStringLiteral("照相"));

    m_live->setObjectName(QStringLiteral("livePanel"));
    m_live->setFixedSize(liveSize);
    m_live->setAlignment(Qt::AlignCenter);
    m_live->setStyleSheet(QStringLiteral("background: black;"));
    m_frozenPicture->setObjectName(QStringLiteral("frozenPicture"));

    auto *previewGroup = new QGroupBox(QStringLiteral("预览"), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFixedSize(previewSize);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    auto *previewLayout = new QVBoxLayout(previewGroup);
    previewLayout->addWidget(m_preview, 0, Qt::AlignCenter);

    auto *sizeGroup = new QGroupBox(QStringLiteral("照片尺寸"), this);
    m_sizes->setObjectName(QStringLiteral("sizeChoice"));
    for (const PhotoSelection::Size &size : PhotoSelection::sizes())
        m_sizes->addItem(size.label);
    m_sizes->setCurrentIndex(PhotoSelection::DefaultSize);
    auto *sizeLayout = new QVBoxLayout(sizeGroup);
    sizeLayout->addWidget(m_sizes);

    auto *openButton = new QPushButton(QStringLiteral("打开设备"), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    auto *shootButton = new QPushButton(QStringLiteral("拍照"), this);
    shootButton->setObjectName(QStringLiteral("shootButton"));
    auto *doneButton = new QPushButton(QStringLiteral("完成"), this);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    auto *cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // With auto-default off, none of these buttons becomes the default that Enter would press.
    for (QPushButton *button : {openButton, shootButton, doneButton, cancelButton})
        button->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(m_live);
    left->addWidget(m_frozenPicture);
    auto *right = new QVBoxLayout;
    right->addWidget(previewGroup);
    right->addWidget(sizeGroup);
    right->addStretch();
    for (QPushButton *button : {openButton, shootButton, doneButton, cancelButton})
        right->addWidget(button);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);

    connect(openButton, &QPushButton::clicked, this, &PhotoCaptureDialog::openCamera);
    connect(shootButton, &QPushButton::clicked, this, &PhotoCaptureDialog::freeze);
    connect(doneButton, &QPushButton::clicked, this, &PhotoCaptureDialog::finish);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the current index was set above, so that initial choice does not reach
    // chooseSize.
    connect(m_sizes, &QComboBox::currentIndexChanged, this, &PhotoCaptureDialog::chooseSize);
    connect(m_frozenPicture, &FrozenPicture::moved, this, &PhotoCaptureDialog::showPreview);
}

PhotoCaptureDialog::~PhotoCaptureDialog()
{
    closeDevice();
}

void PhotoCaptureDialog::openCamera()
{
    // A second press while a camera exists does nothing. With no video input nothing is created
    // and the live panel stays black.
    if (m_camera)
        return;
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return;
    // Session, sink and camera are children of the dialog and are destroyed with it.
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_camera = new QCamera(cameras.first(), this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &PhotoCaptureDialog::showLiveFrame);
    m_camera->start();
}

void PhotoCaptureDialog::showLiveFrame(const QVideoFrame &frame)
{
    // A frame that gives no image is skipped, and the last picture stays on the panel.
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    m_live->setPixmap(QPixmap::fromImage(image.scaled(liveSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PhotoCaptureDialog::freeze()
{
    // What the panel shows, as shown: a blank panel freezes a blank frame.
    m_frozenPicture->setFrame(m_live->grab().toImage());
}

void PhotoCaptureDialog::chooseSize(int index)
{
    m_frozenPicture->setSizeIndex(index);
}

void PhotoCaptureDialog::showPreview()
{
    // The area is kept at full frame size; only the preview label gets the scaled copy.
    m_selectedArea = m_frozenPicture->selectedArea();
    m_preview->setPixmap(
        QPixmap::fromImage(m_selectedArea.scaled(previewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PhotoCaptureDialog::finish()
{
    // Without any preview the photo stays empty, so photo gives nothing even after "完成".
    if (!m_selectedArea.isNull())
        m_photo = m_selectedArea;
    closeDevice();
    accept();
}

void PhotoCaptureDialog::closeDevice()
{
    // This only stops the camera; session, sink and camera remain until the dialog is destroyed,
    // which stops it again.
    if (m_camera)
        m_camera->stop();
}
