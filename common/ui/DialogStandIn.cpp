/*
 * Holds one process-wide pointer, null until set, which the setter replaces without deleting the
 * old object.
 */
#include "common/ui/DialogStandIn.h"

namespace pixmira {

namespace {
TDialogStandIn* standIn_ = nullptr;
} // namespace

void SetDialogStandIn(TDialogStandIn* standIn)
{
    standIn_ = standIn;
}

TDialogStandIn* DialogStandIn()
{
    return standIn_;
}

} // namespace pixmira
