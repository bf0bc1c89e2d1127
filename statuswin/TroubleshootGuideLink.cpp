/*
 * Runs the guide from a local dialog object, unless the resource handle is null.
 */
#include "TroubleshootGuideLink.h"

#include "TroubleshootGuideDialog.h"

int ShowTroubleshootGuide(HWND owner, HRSRC page)
{
    if (!page) return 0;
    TroubleshootGuideDialog guide(owner);
    return guide.Run(page);
}
