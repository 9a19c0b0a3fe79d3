// The output name table: which parameters and scalar products the stored
// results of a subprocess use, and the names a target gives them.
// Offers build_output_names and output_name.
#pragma once

#include <string>
#include <vector>

#include "model/parameters.h"
#include "output/output_state.h"

// The table of the stored results of subprocess (0 for all) of a process of
// so many particles, with the model's parameters (entry 0 unused), for the
// target letter:
//  1. marks every symbol of the factor and numerator tables and the mass
//     and width of every denominator of the subprocess's stored diagrams;
//  2. marks, from the highest parameter down, what each used parameter's
//     expression names, so dependencies of dependencies count;
//  3. names every scalar product of the process's momenta ("p1.p2",
//     "SC[p1,p2]", "DP[0]", "P1") and marks it;
//  4. names the parameters: their own names, or for C "va[k]" and Fortran
//     "A(k)" numbered from 1, independent ones first; copies the values.
// Entry 0 is "0"; an entry nothing fills holds "#" and its key.
std::vector<OutputName> build_output_names(const std::vector<Parameter>& parameters, int particles, int subprocess,
                                           char target);

// The output name of an order key (a parameter position or a product key)
// in the current table, output.names.
const std::string& output_name(int key);
