#pragma once

#include <QDialog>
#include <QImage>

#include <optional>

class FrozenPicture;
class QCamera;
class QComboBox;
class QLabel;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// Photo capture ("照相"): the first camera's live picture, a frozen frame, a portrait-shaped selection of
// a chosen size, its preview, and the selected area handed to the child editor.
class PhotoCaptureDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PhotoCaptureDialog(QWidget *parent = nullptr);
    ~PhotoCaptureDialog() override;

    // "打开设备": the first camera; with none the live panel stays blank.
    void openCamera();
    // "拍照": freezes what the live panel shows.
    void freeze();
    void chooseSize(int index);
    // "完成" / "取消".
    void finish();

    // The selected area handed over by "完成"; nothing after "取消" or without a preview.
    std::optional<QImage> photo() const { return m_photo; }

    FrozenPicture *frozenPicture() const { return m_frozenPicture; }
    QLabel *preview() const { return m_preview; }

private:
    void showLiveFrame(const QVideoFrame &frame);
    void showPreview();
    void closeDevice();

    QLabel *m_live;
    FrozenPicture *m_frozenPicture;
    QLabel *m_preview;
    QComboBox *m_sizes;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    QImage m_selectedArea;
    std::optional<QImage> m_photo;
};
