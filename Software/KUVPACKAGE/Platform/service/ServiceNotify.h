#pragma once
// What a program tells the service manager (systemd) about itself, through NOTIFY_SOCKET. Outside
// the service manager (no NOTIFY_SOCKET) every call does nothing.

// The program has started and serves ("READY=1").
void ServiceReady();
// The program has begun its orderly stop ("STOPPING=1").
void ServiceStopping();
// The program is alive ("WATCHDOG=1"); only worth sending while its work goes on.
void ServiceAlive();
// The interval at which ServiceAlive() is due, in milliseconds: half the service's watchdog time;
// 0 when the service manager watches nothing.
int ServiceAliveIntervalMs();
