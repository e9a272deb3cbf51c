// The main panel's four refresh routines as the code that changes the signal
// store reaches them. Every change of the store is followed by an explicit call
// of the matching routine; code without Qt (the message functions) cannot name
// the panel, so the panel fills this table with its routines when it is made
// (Tfprin's constructor), and tests of that code fill it with a recorder.
//
// Until it is filled, and for every member left empty, a refresh does nothing:
// a store with no panel has nothing to redraw.
#pragma once

#include <functional>

struct RefrescoPanel {
  std::function<void()> mostrar_DI;
  std::function<void()> mostrar_DO;
  std::function<void()> mostrar_AD;
  std::function<void()> mostrar_DA;
};

// Replaces the routines; empty members become routines that do nothing.
void fijar_refresco_panel(RefrescoPanel r);
// The routines in force: every member is callable.
const RefrescoPanel& refresco_panel();
