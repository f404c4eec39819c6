/*
 * Keeps the process-wide wave backend in one static shared pointer guarded by one mutex.
 * DefaultWaveBackend creates the Qt backend on first use, or after a null was set, and callers
 * keep their own shared copy even when a test replaces it.
 */
#include "WaveDevice.h"
#include "QtWaveBackend.h"
#include <QMutex>

Q_LOGGING_CATEGORY(lcAudio, "kuv.audio")

namespace {
QMutex backendMutex;
std::shared_ptr<TWaveBackend> &BackendSlot()
{
    static std::shared_ptr<TWaveBackend> backend;
    return backend;
}
} // namespace

std::shared_ptr<TWaveBackend> DefaultWaveBackend()
{
    QMutexLocker lock(&backendMutex);
    auto &slot = BackendSlot();
    if (!slot)
        slot = std::make_shared<TQtWaveBackend>();
    return slot;
}

std::shared_ptr<TWaveBackend> SetDefaultWaveBackend(std::shared_ptr<TWaveBackend> backend)
{
    QMutexLocker lock(&backendMutex);
    auto &slot = BackendSlot();
    std::shared_ptr<TWaveBackend> previous = std::move(slot);
    slot = std::move(backend);
    return previous;
}
