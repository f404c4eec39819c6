/*
 * Detects a running copy through a named semaphore under the application title. The first caller
 * keeps it in a static holder until the process ends. A later caller drops its handle and may ask
 * the first copy's window forward through TWindowBeacon.
 */
#include "Previn2.h"

#include "TWindowBeacon.h"
#include "application/ApplicationTitle.h"
#include "kernelobjects/TNamedSemaphore.h"

#include <memory>

namespace {

// The mark of this instance, held until the process ends.
std::unique_ptr<TNamedSemaphore> g_instanceMark;

} // namespace

bool ActivatePreviousInstance(bool activate, const QString &windowTitle)
{
    const QString title = ApplicationTitle();
    auto semaphore = std::make_unique<TNamedSemaphore>(title, 0, 1);
    if (!semaphore->AlreadyExisted()) {
        // A semaphore that failed to open is not kept; the call still reports no other instance.
        if (semaphore->IsOpen())
            g_instanceMark = std::move(semaphore);
        return false;
    }
    semaphore.reset();
    if (activate) {
        SetApplicationTitle(QStringLiteral("zzzzzzz"));
        RequestBringForward(windowTitle.isEmpty() ? title : windowTitle);
    }
    return true;
}
