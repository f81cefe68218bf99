#pragma once

#include <QByteArray>
#include <QString>

// One row of the child register `yeda` as the editor shows it. Texts are kept exactly as typed.
struct ChildRecord
{
    QString xh;   // child number
    QString xm;   // name
    QString bm;   // pinyin initials of the name
    QString xb;   // "男" or "女"
    QString csny; // birth date, "yyyy-MM-dd"
    QString nj;   // grade
    QString bj;   // class
    QString mq;   // parent
    QString sj;   // telephone
    QString jtdz; // address
    QString email;
    QString bydh;   // remark 1
    QString bydh1;  // remark 2
    QString rysj;   // enrolment date, "yyyy-MM-dd" or empty
    QString sfgl;   // linked charge-item codes, "01,02"
    QString kqcode; // attendance card ID
    QString yesfzh; // child's identity number
    QString mz;     // ethnic group
    QString jg;     // native place
    QString ybf = QStringLiteral("是");
    QString dzf = QStringLiteral("是");
    QString jzsfzh; // parent's identity number
    QString jzgzdw; // parent's employer
    QString jkdaf = QStringLiteral("是");
    double zkl = 0; // nursery-fee discount, 0 = none
    QByteArray zp;  // photo as JPEG, empty when there is none
};
