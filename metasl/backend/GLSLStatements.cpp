// The code generator's statements: blocks, conditionals, the four loop forms
// with the renderer's light and sample loops, jumps and switches.
#include "metasl/backend/GLSLCodegen.h"

#include "metasl/backend/CodeBlocks.h"
#include "metasl/backend/DeclarationNodes.h"
#include "metasl/backend/StatementNodes.h"
#include "metasl/backend/TypeNodes.h"

#include <vector>

namespace quarn {

namespace {

// Whether a `continue` inside the switch belongs to a loop around it: one
// that no loop inside the switch encloses (a nested switch's included).
bool continuesEnclosingLoop(SwitchStatementNode& node) {
  // A depth-first search with an explicit stack. The children of a loop are not pushed, since a
  // continue in there belongs to that loop. A switch gets no such treatment, so the search goes on
  // through nested ones.
  std::vector<ASTNode*> pending;
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling) pending.push_back(c);
  while (!pending.empty()) {
    ASTNode* n = pending.back();
    pending.pop_back();
    if (auto* jump = dynamic_cast<JumpStatementBase*>(n); jump && jump->jumpKind == kContinueJump) return true;
    if (dynamic_cast<LoopBase*>(n)) continue;
    for (ASTNode* c = n->firstChild; c; c = c->nextSibling) pending.push_back(c);
  }
  return false;
}

}  // namespace

// The -1 marks the innermost target as a real loop, so a continue in this body is written plainly
// even if a switch outside has a flag. The pop restores that switch's entry for the statements
// after the loop.
void GLSLCodegen::writeLoopBody(ASTNode* body, GLSLContext& context) {
  continueTargets.push_back(-1);
  writeBranch(body, true, context);
  continueTargets.pop_back();
}

bool GLSLCodegen::enter(BlockNode& node, ASTContext& context) {
  // A block whose first child is a block leaves the braces to the inner one. The visit below makes
  // the same test, so opening and closing stay paired.
  if (!dynamic_cast<BlockNode*>(node.firstChild)) openBlock(writer);
  if (lightEvaluationPending) {
    // Cleared first: a block inside the iterator expression opens no second evaluation.
    lightEvaluationPending = false;
    // The loop that set the flag has already raised lightLoopCount, so its own index is one less.
    writer.write("tr_evalLight(tr_lightIndex_%d, state.position, state.normal, ", lightLoopCount - 1);
    lightIterator->accept(*this, context);
    writer.write(");").newLine();
    lightIterator->accept(*this, context);
    writer.write(".contribution *= 3.141593;").newLine();
  }
  return true;
}

bool GLSLCodegen::visit(BlockNode& node, ASTContext&) {
  if (!dynamic_cast<BlockNode*>(node.firstChild)) closeBlock(writer);
  return true;
}

bool GLSLCodegen::visit(ExpressionStatementNode& node, ASTContext&) {
  if (node.firstChild) writer.write(";").newLine();
  // The update call has to stand as a statement of its own, so it follows the semicolon. Clearing
  // the flag keeps the next statement from repeating it.
  if (positionAssigned) {
    writer.write("updateDependentStateVariables();").newLine();
    positionAssigned = false;
  }
  return true;
}

bool GLSLCodegen::enter(ConditionalStatementNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  writer.write("if(");
  // GLSL needs a bool in an if and cannot convert a sampler to one, so a test on a texture is
  // written as "true".
  if (typeFacts(node.condition()).texture)
    writer.write("true");
  else
    writeOperand(node.condition(), c);
  writer.write(")");
  writeBranch(node.thenBranch(), true, c);
  if (node.elseBranch()) {
    writer.write("else");
    writeBranch(node.elseBranch(), false, c);
  }
  return false;
}

bool GLSLCodegen::enter(WhileLoopNode& node, ASTContext& context) {
  writer.write("while(");
  writeOperand(node.condition(), glsl(context));
  writer.write(")");
  writeLoopBody(node.body(), glsl(context));
  return false;
}

bool GLSLCodegen::enter(DoWhileLoopNode& node, ASTContext& context) {
  writer.write("do");
  writeLoopBody(node.body(), glsl(context));
  writer.write("while(");
  writeOperand(node.condition(), glsl(context));
  writer.write(")").write(";").newLine();
  return false;
}

bool GLSLCodegen::enter(ForLoopNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  writer.write("for(");
  writeOperand(node.init(), c);
  writer.write("; ");
  writeOperand(node.condition(), c);
  writer.write("; ");
  writeOperand(node.iterator(), c);
  writer.write(")");
  writeLoopBody(node.body(), c);
  return false;
}

bool GLSLCodegen::enter(ForEachLoopNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  ASTNode* collection = node.collection();
  if (!collection) return false;
  const TypeFacts t = typeFacts(collection);
  if (t.lightIterator) {
    // The number goes into the variable names, so nested light loops stay apart: inside the loop
    // counting with tr_lightIndex_0 the next one uses tr_lightIndex_1. That requires raising the
    // count before the body is written.
    const int n = lightLoopCount;
    writer.writeLine("int tr_lightsCount_%d = tr_NumLights;", n);
    writer.writeLine("for(int tr_lightIndex_%d = 0; tr_lightIndex_%d < tr_lightsCount_%d; ++tr_lightIndex_%d)", n, n,
                     n, n);
    // The evaluation belongs inside the loop's body, so it is only requested here and written by
    // the next block entered.
    lightEvaluationPending = true;
    lightIterator = collection;
    ++lightLoopCount;
  } else if (t.sampleIterator) {
    const int n = sampleLoopCount;
    writer.writeLine("int tr_sampleCount_%d = ", n);
    collection->accept(*this, c);
    writer.write(".sampleCount;");
    writer.writeLine("for(int tr_sampleIndex_%d = 0; tr_sampleIndex_%d < tr_sampleCount_%d; ++tr_sampleIndex_%d)", n,
                     n, n, n);
    ++sampleLoopCount;
  } else {
    writer.write("foreach(");
    collection->accept(*this, c);
    writer.write(")");
  }
  writeLoopBody(node.body(), c);
  return false;
}

bool GLSLCodegen::enter(JumpStatementNode& node, ASTContext& context) {
  if (node.jumpKind != kReturnJump) return true;
  if (node.firstChild) {
    writer.write("return ");
    writeOperand(node.value(), glsl(context));
  } else {
    writer.write("return");
  }
  writer.write(";").newLine();
  return false;
}

bool GLSLCodegen::visit(JumpStatementNode& node, ASTContext&) {
  if (node.jumpKind == kBreakJump) writer.write("break;").newLine();
  if (node.jumpKind == kContinueJump) {
    // Inside a switch, whose do ... while(false) a plain continue would only
    // end: flag it and leave the switch; the loop is continued after it.
    if (!continueTargets.empty() && continueTargets.back() >= 0)
      writer.write("tr_continue_%d = true;", continueTargets.back()).newLine().write("break;").newLine();
    else
      writer.write("continue;").newLine();
  }
  return true;
}

bool GLSLCodegen::enter(ConditionNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  // A single child is a plain expression. Otherwise the condition declares a variable, as in
  // while(int n = f()): visiting the type child sets the type in the context, and typeText reads
  // it after the loop.
  if (node.childCount == 1) {
    node.firstChild->accept(*this, c);
    return false;
  }
  std::string name;
  ASTNode* initializer = nullptr;
  for (ASTNode* child = node.firstChild; child; child = child->nextSibling) {
    if (dynamic_cast<TypeNodeBase*>(child))
      child->accept(*this, c);
    else if (dynamic_cast<IdentifierNode*>(child))
      name = child->text;
    else
      initializer = child;
  }
  writer.write("%s %s = ", typeText(c).c_str(), name.c_str());
  writeOperand(initializer, c);
  return false;
}

// Writes the switch as an if chain inside do ... while(false), where a break leaves the chain as
// it would leave the switch. On s, case 1 with body a, cases 2 and 3 sharing b and a default c
// give "if((s == 1)) { a } else if((s == 2) || (s == 3)) { b } else { c }".
bool GLSLCodegen::enter(SwitchStatementNode& node, ASTContext& context) {
  GLSLContext k = GLSLContext::childOf(glsl(context));
  k.switchSubject = node.firstChild;
  k.firstCase = true;
  int32_t flag = -1;
  if (continuesEnclosingLoop(node)) {
    flag = continueFlagCount++;
    writer.write("bool tr_continue_%d = false;", flag).newLine();
  }
  continueTargets.push_back(flag);
  writer.write("do");
  openBlock(writer);
  // The default is held back to the end wherever the source has it, because its else must close
  // the chain.
  ASTNode* fallback = nullptr;
  for (ASTNode* c = node.firstChild ? node.firstChild->nextSibling : nullptr; c; c = c->nextSibling) {
    if (dynamic_cast<SwitchCaseNode*>(c))
      c->accept(*this, k);
    else if (dynamic_cast<SwitchDefaultNode*>(c))
      fallback = c;
  }
  if (fallback) {
    fallback->accept(*this, k);
  } else if (k.caseOpen) {
    // The last label had no body and left a condition such as "(s == 4) || " open; "true" and an
    // empty block complete it.
    writer.write("true)").writeLine("{").writeLine("}").newLine();
  }
  closeBlock(writer);
  writer.write("while(false);").newLine();
  // Popped before the flag is handled, so that back() now describes what surrounds this switch.
  continueTargets.pop_back();
  if (flag >= 0) {
    // With inner flag 1 and outer flag 0, the inner switch is followed by a test of tr_continue_1
    // that sets tr_continue_0 and breaks, and the outer one by "if(tr_continue_0) continue;".
    if (!continueTargets.empty() && continueTargets.back() >= 0) {
      // The loop is outside an enclosing switch too: leave that one as well.
      writer.write("if(tr_continue_%d)", flag);
      openBlock(writer);
      writer.write("tr_continue_%d = true;", continueTargets.back()).newLine().write("break;").newLine();
      closeBlock(writer);
    } else {
      writer.write("if(tr_continue_%d) continue;", flag).newLine();
    }
  }
  return false;
}

bool GLSLCodegen::enter(SwitchCaseNode& node, ASTContext& context) {
  GLSLContext& k = glsl(context);
  if (k.firstCase) {
    writer.write("if(");
    k.firstCase = false;
  } else if (!k.caseOpen) {
    writer.write("else if(");
  }
  writer.write("(");
  writeOperand(k.switchSubject, k);
  writer.write(" == ");
  ASTNode* label = node.label();
  writeOperand(label, k);
  writer.write(")");
  // A label without statements shares the body of the next one: the condition stays open behind "
  // || ", and caseOpen tells the next label to go on in it.
  if (!label || !label->nextSibling) {
    writer.write(" || ");
    k.caseOpen = true;
    return false;
  }
  k.caseOpen = false;
  writer.write(")");
  openBlock(writer);
  for (ASTNode* c = label->nextSibling; c; c = c->nextSibling) c->accept(*this, k);
  closeBlock(writer);
  return false;
}

bool GLSLCodegen::enter(SwitchDefaultNode& node, ASTContext& context) {
  GLSLContext& k = glsl(context);
  // After labels without a body the open condition is completed with "true", so they and all
  // values not matched earlier run the default's body.
  writer.write(k.caseOpen ? "true)" : "else");
  openBlock(writer);
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling) c->accept(*this, k);
  closeBlock(writer);
  return false;
}

}  // namespace quarn
