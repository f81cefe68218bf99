#pragma once

#include "core/base/Money.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class ChildStore;
class Clock;
class OpeningBalanceStore;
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
    // The pinyin initials of a name (`pinyinInitials`).
    using Initials = std::function<QString(const QString &name)>;
    // Takes a photo with the camera; nothing when the user cancelled.
    using Camera = std::function<std::optional<QImage>(QWidget *owner)>;

    ChildEditor(ChildStore &store, MessageService &messages, FileDialogService &files, const Clock &clock,
                Initials initials, int mode, const QString &childNumber = {}, QWidget *parent = nullptr);
    ~ChildEditor() override;

    void setCamera(Camera camera) { m_camera = std::move(camera); }
    // Shows and saves the child's arrears brought forward ("期初欠费") with the other fields.
    void setOpeningBalances(OpeningBalanceStore &store);

    int edits() const { return m_mode; }
    // "保存"; true when the child was written.
    bool save();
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
    void showChild(const QString &childNumber);
    void loadGrades();
    void loadEthnicGroups();
    void chooseGrade(const QString &grade);
    void loadChargeItems(const QString &grade, const QString &linked);
    void fillFromIdentityNumber();
    void makeReadOnly();
    void clearFields();
    void showPhoto(const QImage &image, const QByteArray &jpeg);
    ChildRecord record() const;
    void showOpeningBalance(const QString &childNumber);
    // The amount typed (0 when blank); false (the clerk told) when it cannot be recorded.
    bool readOpeningBalance(Money &amount);
    // Records the amount typed for the child just saved; false (the clerk told) when it could not be stored.
    bool saveOpeningBalance(const QString &childNumber, Money amount);

    ChildStore &m_store;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Clock &m_clock;
    Initials m_initials;
    Camera m_camera;
    int m_mode;
    QByteArray m_photoJpeg;
    QList<QWidget *> m_enterOrder;

    QLineEdit *m_childNameEdit;
    QLineEdit *m_childNumberEdit;
    QLineEdit *m_identityNumberEdit;
    DateBox *m_birthDateBox;
    QRadioButton *m_girlButton;
    QRadioButton *m_boyButton;
    DateBox *m_enrolmentDateBox;
    QComboBox *m_ethnicGroupCombo;
    QLineEdit *m_nativePlaceEdit;
    QRadioButton *m_onlyChildYes;
    QRadioButton *m_onlyChildNo;
    QRadioButton *m_insuredYes;
    QRadioButton *m_insuredNo;
    QComboBox *m_gradeCombo;
    QComboBox *m_classCombo;
    QLineEdit *m_parentNameEdit;
    QLineEdit *m_parentIdentityNumberEdit;
    QLineEdit *m_parentEmployerEdit;
    QLineEdit *m_phoneEdit;
    QLineEdit *m_addressEdit;
    QLineEdit *m_emailEdit;
    QLineEdit *m_cardNumberEdit;
    QLineEdit *m_remark1Edit;
    QLineEdit *m_remark2Edit;
    QRadioButton *m_healthRecordKeptYes;
    QRadioButton *m_healthRecordKeptNo;
    DiscountBox *m_discountBox;
    QLabel *m_photoLabel;
    QTableWidget *m_chargeItemGrid;
    QPushButton *m_saveButton;
    OpeningBalanceStore *m_openingBalances = nullptr;
    QLabel *m_openingBalanceCaption;
    QWidget *m_openingBalanceRow;
    QLineEdit *m_openingAmountEdit;
    QLineEdit *m_openingNoteEdit;
    QLabel *m_openingStateLabel;
};
