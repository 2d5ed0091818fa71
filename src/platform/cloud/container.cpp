/*
 * Holds the one container in force for the whole process in a function-local static, null until
 * setCurrent() fills it.
 */
#include "platform/cloud/container.h"

namespace cloud {

namespace {

std::shared_ptr<Container> &slot()
{
    static std::shared_ptr<Container> current;
    return current;
}

} // namespace

std::shared_ptr<Container> Container::current()
{
    return slot();
}

void Container::setCurrent(std::shared_ptr<Container> container)
{
    slot() = std::move(container);
}

} // namespace cloud
