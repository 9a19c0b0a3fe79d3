// A numerical session filled by hand for the dialogue tests, on the
// headless screen: a model of a free parameter "Q", one mass parameter per
// particle and a function "F" = 2*Q, and subprocesses whose squared matrix
// element is a chosen polynomial in the scalar products of the momenta.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "work_directory.h"
#include "algebra/symbol_table.h"
#include "diagrams/process.h"
#include "dialogues/numeric_session.h"
#include "model/model_state.h"
#include "model/parameters.h"
#include "numeric/interpreter.h"
#include "numeric/util/numeric_util_state.h"

class HandMadeSession : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        numeric_session = NumericSessionState{};
        numeric_util.random = RandomState{};
    }
    void TearDown() override {
        interpreter = InterpreterState{};
        model = ModelState{};
        numeric_session = NumericSessionState{};
        diagrams = DiagramsState{};
        HeadlessScreen::TearDown();
    }

    // Answers the next waits with the characters of text, one key each.
    void type(const std::string& text) {
        for (char c : text) keys({static_cast<unsigned char>(c)});
    }
    // Answers the next wait with a key after remembering the screen in screen.
    void remember_then(std::vector<std::string>& screen, int code) {
        answers.push_back([this, &screen, code](MouseEvent&) {
            screen = screen_text();
            return code;
        });
    }

    // The variable index of the scalar product p_i.p_j, i < j.
    static int product(int i, int j) { return parameter_count() + (j - 1) * (j - 2) / 2 + i + 1; }

    // A process of nin incoming particles with these masses (GeV) at this
    // energy; its subprocesses have the particle names of names (each as
    // many as masses), and |M|^2 = the numerator, 1 by default.
    void make_process(int nin, const std::vector<double>& masses, double energy,
                      std::vector<std::vector<std::string>> names = {}, InterpreterPolynomial numerator = {{1, {}}}) {
        const int n = static_cast<int>(masses.size());
        if (names.empty()) {
            names.emplace_back();
            for (int k = 1; k <= n; ++k) names[0].push_back("P" + std::to_string(k));
        }
        model.parameters = {{"0", 0, {}}, {"Q", 3, {}}};
        for (int k = 0; k < n; ++k) model.parameters.push_back({std::string("M") + char('a' + k), masses[k], {}});
        model.parameters.push_back({"F", 6, "2*Q"});
        const int N = parameter_count();
        interpreter.parameters = &model.parameters;
        interpreter.variables.assign(static_cast<std::size_t>(N + 17), SessionVariable{});
        for (int k = 1; k <= N; ++k)
            interpreter.variables[static_cast<std::size_t>(k)] = {model.parameters[k].name, model.parameters[k].value, true};
        for (int j = 2; j <= 6; ++j)
            for (int i = 1; i < j; ++i)
                interpreter.variables[static_cast<std::size_t>(product(i, j))] = {scalar_product_name(i, j), 0, true};
        for (int k = 1; k < N; ++k) interpreter.independent.push_back(k);
        interpreter.functions = {N};
        interpreter.nin = nin;
        interpreter.energy = energy;
        for (std::size_t s = 0; s < names.size(); ++s) {
            SubprocessEntry entry;
            entry.subprocess = static_cast<int>(s) + 1;
            entry.nin = nin;
            entry.names = names[s];
            for (int k = 0; k < n; ++k) entry.mass_variables.push_back(k + 2);
            entry.diagrams.push_back({{{1, {}}}, {{1, {}}}, numerator, {}});
            interpreter.subprocesses.push_back(entry);
        }
        diagrams.process.text = "hand made";
        diagrams.process.incoming = nin;
        diagrams.process.energy = energy;
    }

    double energy() const {
        double value = 0;
        get_parameter(0, nullptr, &value);
        return value;
    }

    bool shows(const std::vector<std::string>& screen, const std::string& text) const {
        for (const std::string& row : screen)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
    bool shot_shows(const std::string& text) const { return shows(shot, text); }

    WorkDirectory work{"numeric"};
    std::filesystem::path workdir = work.path();
};
