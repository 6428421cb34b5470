/* The demonstration dialog template "DEMODIALOG" (demo_dialog.rc), linked
   into the programs that run it: the ids of its controls. Read by wrc as
   well as by the compiler. */
#pragma once

#define DEMO_DIALOG_EDIT 201
#define DEMO_DIALOG_SCROLL 202
