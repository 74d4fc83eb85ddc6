// Small pages that ask the script engine for far more than their bytes describe: a page that
// calls itself without end, pages that make huge arrays, tables that double themselves or hold
// records of the widest columns, and a page that flips a box on a screen of the size the project
// asks for. Each is a hostile reproducer of the engine's bounds.
#pragma once

#include <cstdint>

#include "support/page_writer.h"

namespace kova::test {

// A comment, then a Call of `page` itself (the page's name).
PageWriter SelfCallPage(const char* page);

// `count` variables "a0", "a1", ... of type `type` (1 integer, 4 string), each then made an array
// of `elements` elements with SetArray; then a frame's wait and Terminate.
PageWriter BigArraysPage(uint8_t type, int32_t count, int32_t elements);

// The table "t" with one integer column and one record, inserted into itself `times` times with
// DBInsertTable; then a frame's wait and Terminate.
PageWriter SelfInsertPage(int32_t times);

// The table "w" (a status table with `status`) of `columns` string columns of `length` bytes, with
// `records` records made by DBInsert(); then `saves` game saves (slot 1) and Terminate.
PageWriter WideRecordsPage(bool status, int32_t columns, int32_t length, int32_t records, int32_t saves);

// A game that holds most of the budget and loads its own save while it runs: the status integer
// "k" (0), the integer array "a1" of `elements` made with SetArray, a save in slot 1 ("big");
// then "k" counts up and slot 2 is saved; while "k" is below 2, slot 1 is loaded (the game goes
// on after that save); at the end slot 3 is saved with the caption "end k=" and "k", and
// Terminate.
PageWriter ReloadBigGamePage(int32_t elements);

// A box of `width` x `height` on the first layer, then fades between the two layers without end.
PageWriter BoxFlipsPage(int32_t width, int32_t height);

}  // namespace kova::test
