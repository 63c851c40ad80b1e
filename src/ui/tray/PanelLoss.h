#pragma once
// A tray panel that ends abruptly (a crash, a SIGKILL) takes the status
// icon's window, embedded in it, along. GTK then meets X errors for that
// window, and its default X error handler ends the process on any error that
// no GTK error trap takes; and GTK destroys the window's widget, which the
// status icon goes on using.

namespace PN::Tray {

// Once GTK has opened its display (later calls do nothing): an X error on
// GTK's display that no GTK error trap takes is logged once per kind and the
// program goes on, GTK's own traps still getting their errors; and a status
// icon whose window went with its panel docks again in the next panel.
void outlivePanelLoss();

} // namespace PN::Tray
