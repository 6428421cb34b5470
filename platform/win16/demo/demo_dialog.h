/* The demonstration dialog template "DEMODIALOG" (demo_dialog.rc), linked
   into the programs that run it: the ids of its controls. Read by wrc as
   well as by the compiler. */
#ifndef PLATFORM_WIN16_DEMO_DEMO_DIALOG_H
#define PLATFORM_WIN16_DEMO_DEMO_DIALOG_H

#define DEMO_DIALOG_EDIT 201
#define DEMO_DIALOG_SCROLL 202

#endif  // PLATFORM_WIN16_DEMO_DEMO_DIALOG_H
