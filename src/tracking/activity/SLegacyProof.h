#pragma once
// One proof of work as older versions kept it: a snapshot moment with its
// images and input counts, stored as a stream blob in a key-value table.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QtGlobal>

struct SLegacyProof
{
    QString id;
    QString extraText1;         // kept, unused
    qint32 extraNumber2 = -1;   // kept, unused
    qint32 extraNumber1 = 0;    // kept, unused
    qint32 activityApiId = 0;
    QString activityId;         // the legacy activity's key text
    qint32 projectId = 0;
    QDateTime startTime;
    QDateTime endTime;
    QUrl screenshotUrl;
    QUrl camerashotUrl;
    qint32 keyboardHits = 0;    // never negative
    qint32 mouseClicks = 0;     // never negative
    bool userGenerated = true;
    bool isRandomized = false;
    bool screenshotBlurred = false;
    bool camerashotBlurred = false;
    bool noImages = false;
    QString extraText2;         // kept, unused
    bool service = false;
};

Q_DECLARE_METATYPE(SLegacyProof)
