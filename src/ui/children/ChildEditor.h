#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class ChildStore;
class Clock;
class DateBox;
class DiscountBox;
class FileDialogService;
class MessageService;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
struct ChildRecord;

// The child account editor ("幼儿立户管理"): mode 1 adds children one after another, mode 2 edits one child,
// mode 3 shows one child read-only.
class ChildEditor : public QDialog
{
    Q_OBJECT

public:
    // The pinyin initials of a name (`get_namepy`).
    using Initials = std::function<QString(const QString &name)>;
    // Takes a photo with the camera; nothing when the user cancelled.
    using Camera = std::function<std::optional<QImage>(QWidget *owner)>;

    ChildEditor(ChildStore &store, MessageService &messages, FileDialogService &files, const Clock &clock,
                Initials initials, int mode, const QString &xh = {}, QWidget *parent = nullptr);
    ~ChildEditor() override;

    void setCamera(Camera camera) { m_camera = std::move(camera); }

    int edits() const { return m_mode; }
    // "保存"; true when the child was written.
    bool savexx();
    // The linked charge items as ticked in the grid.
    QString linkedItems() const;
    // The photo the picture box holds, as it will be stored; empty when there is none.
    QByteArray photoJpeg() const { return m_photoJpeg; }
    void setPhoto(const QImage &image);
    void insertPhoto();
    void takePhoto();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildFields();
    void showxx(const QString &xh);
    void loadGrades();
    void loadmz();
    void njChange(const QString &grade);
    void loadjfxm(const QString &grade, const QString &linked);
    void yesfzhExit();
    void setename();
    void clearyexx();
    void showPhoto(const QImage &image, const QByteArray &jpeg);
    ChildRecord record() const;

    ChildStore &m_store;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Clock &m_clock;
    Initials m_initials;
    Camera m_camera;
    int m_mode;
    QByteArray m_photoJpeg;
    QList<QWidget *> m_enterOrder;

    QLineEdit *m_username;
    QLineEdit *m_userxh;
    QLineEdit *m_yesfzh;
    DateBox *m_csny;
    QRadioButton *m_nr;
    QRadioButton *m_lr;
    DateBox *m_rysj;
    QComboBox *m_mz;
    QLineEdit *m_jg;
    QRadioButton *m_dzfYes;
    QRadioButton *m_dzfNo;
    QRadioButton *m_ybfYes;
    QRadioButton *m_ybfNo;
    QComboBox *m_nj;
    QComboBox *m_bj;
    QLineEdit *m_mq;
    QLineEdit *m_jzsfzh;
    QLineEdit *m_jzgzdw;
    QLineEdit *m_sj;
    QLineEdit *m_jtdz;
    QLineEdit *m_email;
    QLineEdit *m_kqid;
    QLineEdit *m_bydh;
    QLineEdit *m_bydh2;
    QRadioButton *m_jkdafYes;
    QRadioButton *m_jkdafNo;
    DiscountBox *m_zkl;
    QLabel *m_image1;
    QTableWidget *m_jfgrid;
    QPushButton *m_saveButton;
};
