/*
 * Provides one shared state object, constructed on the first call.
 */
#include "PackagePopupState.h"

PackagePopupState& GetPackagePopupState()
{
    static PackagePopupState state;
    return state;
}
