// The common ground of the tests that prepare squared diagrams: a model
// written as table rows and parsed, and the diagram algebra
// released around every test.
#pragma once

#include <gtest/gtest.h>

#include "model_fixture.h"
#include "diagrams/process.h"
#include "model/model_state.h"
#include "model/particles.h"
#include "base/memory.h"
#include "algebra/symbolic_state.h"

class PreparedDiagramTest : public ::testing::Test {
protected:
    using ModelRows = model_test::ModelRows;

    void SetUp() override { release_algebra(); }
    void TearDown() override {
        release_algebra();
        symbolic.numerator_table = {};
        model = ModelState{};
        diagrams = DiagramsState{};
    }
    static void release_algebra() {
        arena_release({});
        release_diagram_algebra();
        symbolic.unknown_symbol_hook = nullptr;
    }

    void use(const ModelRows& rows) {
        model = ModelState{};
        model_test::use_model(rows);
        ASSERT_EQ(parse_model(model_test::test_model, true), 1) << model.error_text;
    }
    static int p(const char* name) {
        int position = find_particle(name);
        EXPECT_NE(position, 0) << name;
        return position;
    }
};
