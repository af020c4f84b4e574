/*
 * Checks how scripts are batched within a turn. The first add of a turn tells the caller to run
 * that script at once; later ones are kept and come back as one text, from take() in mid-turn or
 * from end_turn(), which also lets the next script run alone again. The order of calls in each
 * test therefore matters.
 */
#include "host/script_batch.hpp"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

using Added = ScriptBatch::Added;

TEST(ScriptBatch, RunsTheFirstScriptOfATurnAloneAndKeepsTheRestInOrder) {
  ScriptBatch batch;
  EXPECT_EQ(batch.add("first()"), Added::kRunAlone);
  EXPECT_EQ(batch.add("second() // a comment"), Added::kKept);
  EXPECT_EQ(batch.add("third()"), Added::kKept);
  // Each kept script in its own try block; the line break closes a trailing comment.
  EXPECT_EQ(batch.end_turn(), "try{second() // a comment\n}catch{}\ntry{third()\n}catch{}\n");
  EXPECT_EQ(batch.end_turn(), "");
  EXPECT_EQ(batch.add("next turn()"), Added::kRunAlone);
}

TEST(ScriptBatch, AFullBatchRunsAtOnceAndTheTurnGoesOn) {
  ScriptBatch batch;
  ASSERT_EQ(batch.add("first()"), Added::kRunAlone);
  const std::string half(ScriptBatch::kMaxBytes / 2, 'x');
  EXPECT_EQ(batch.add(half), Added::kKept);
  // The two halves fill the batch. The second is still kept, so take() returns both.
  EXPECT_EQ(batch.add(half), Added::kFull);
  const std::string full = batch.take();
  EXPECT_EQ(full, "try{" + half + "\n}catch{}\ntry{" + half + "\n}catch{}\n");
  // Still the same turn: the next script waits for its end.
  EXPECT_EQ(batch.add("after()"), Added::kKept);
  EXPECT_EQ(batch.end_turn(), "try{after()\n}catch{}\n");
}

TEST(ScriptBatch, ALargeScriptRunsAloneAfterTheKeptOnesWithoutBeingCopied) {
  ScriptBatch batch;
  ASSERT_EQ(batch.add("first()"), Added::kRunAlone);
  ASSERT_EQ(batch.add("second()"), Added::kKept);
  // This script is not kept: take() returns just second().
  EXPECT_EQ(batch.add(std::string(ScriptBatch::kMaxBytes, 'x')), Added::kRunAfterKept);
  EXPECT_EQ(batch.take(), "try{second()\n}catch{}\n");
  EXPECT_EQ(batch.add("third()"), Added::kKept);
}

TEST(ScriptBatch, ForgetsKeptScriptsWhenTheirDocumentGoes) {
  ScriptBatch batch;
  ASSERT_EQ(batch.add("first()"), Added::kRunAlone);
  ASSERT_EQ(batch.add("for the old document()"), Added::kKept);
  batch.discard();
  // discard() drops the text but not the turn, hence kKept.
  EXPECT_EQ(batch.add("for the new one()"), Added::kKept);
  EXPECT_EQ(batch.end_turn(), "try{for the new one()\n}catch{}\n");
}

}  // namespace
}  // namespace host
