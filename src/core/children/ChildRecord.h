#pragma once

#include <QByteArray>
#include <QString>

// One row of the child register `yeda` as the editor shows it (column names in the comments). Texts are kept
// exactly as typed.
struct ChildRecord
{
    QString childNumber;                             // xh, "YYYY" + 4 digits
    QString childName;                               // xm
    QString initials;                                // bm, pinyin initials of the name
    QString sex;                                     // xb, "男" or "女"
    QString birthDate;                               // csny, "yyyy-MM-dd"
    QString gradeName;                               // nj
    QString className;                               // bj
    QString parentName;                              // mq
    QString phone;                                   // sj
    QString address;                                 // jtdz
    QString email;                                   // email
    QString remark1;                                 // bydh
    QString remark2;                                 // bydh1
    QString enrolmentDate;                           // rysj, "yyyy-MM-dd" or empty
    QString linkedItemCodes;                         // sfgl, linked charge-item codes, "01,02"
    QString cardNumber;                              // kqcode, attendance card ID
    QString identityNumber;                          // yesfzh, the child's identity number
    QString ethnicGroup;                             // mz
    QString nativePlace;                             // jg
    QString insured = QStringLiteral("是");          // ybf, "是" or "否"
    QString onlyChild = QStringLiteral("是");        // dzf, "是" or "否"
    QString parentIdentityNumber;                    // jzsfzh
    QString parentEmployer;                          // jzgzdw
    QString healthRecordKept = QStringLiteral("是"); // jkdaf, "是" or "否"
    double nurseryDiscount = 0;                      // zkl, nursery-fee discount, 0 = none
    QByteArray photo;                                // zp, JPEG, empty when there is none
};
