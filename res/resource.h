// Resource ids and texts shared by the Windows resource script and the code.
// Plain #defines only: the resource compiler reads this file too.
#ifndef VELOMIRE_RESOURCE_H
#define VELOMIRE_RESOURCE_H

#define VELOMIRE_TITLE "Velomire"
#define VELOMIRE_READY "Ready"

#define IDR_MAINFRAME 128      /* icon group and first copy of the title */
#define IDC_SAVER_CURSOR 129   /* asked for by the window class; deliberately absent */
#define IDB_PLANET 132         /* 512 x 256, 24-bit planet picture */
#define IDS_APP_TITLE 57344    /* the title the framework reads */
#define IDS_READY 57345        /* carried, read by nothing */

#define PLANET_WIDTH 512
#define PLANET_HEIGHT 256

#endif
