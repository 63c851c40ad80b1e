// What the check of the sources must find: each call below names its target
// by a string or asks who sent the signal. Not compiled.
void calls(QObject* object, QObject* other, CAbstractActivityDispatcher* dispatcher)
{
    QMetaObject::invokeMethod(object, "doWarning", Qt::AutoConnection, Q_ARG(QString, message));
    QMetaObject::invokeMethod(dispatcher->thread() ? dispatcher : nullptr,
                              "sync");
    QObject::connect(object, SIGNAL(destroyed()), other, SLOT(deleteLater()));
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const int received = qApp->metaObject()->indexOfSignal("messageReceived(QString)");
    connectIfPresent(object, "signedOff()", other, "reject()");
    // Typed calls are left alone.
    QMetaObject::invokeMethod(object, [object] { object->deleteLater(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(object, [] { logInfo("a text in a functor"); });
    QObject::connect(object, &QObject::destroyed, other, &QObject::deleteLater);
    reply->sender();
}
