// The structure-function dialogues of the IN-state menu: the choice of a
// beam's kind among those that serve its incoming particle, the menus of
// each kind's settings, and the plot of a beam's density (its F7 "Plot").
// The beams live in numeric_session.structure_functions.
#pragma once

// The menu of the kinds that apply to the incoming particle of the beam
// (1 or 2) in the current subprocess, " OFF" first; a chosen kind runs the
// menu of its settings and becomes the beam's.  A parton set whose grid
// cannot be read is said in a box and the beam stays without a kind.
void choose_structure_function(int beam);

// The plot of the density of beam 1 or 2 (the highlighted item of the
// IN-state menu: other items get a box asking for one of the two) over a
// range of x at a QCD scale, from a menu of those settings.
void plot_structure_function(int beam);
