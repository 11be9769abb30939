// mslprobe: what the MetaSL back end builds from a parse-tree fixture. It
// reads the fixture (node kinds by number or by class name), builds one
// syntax tree per parse tree in the order the compiler takes them (every
// sub-module before its module, the second list before the first), runs the
// function visitor over them and prints, on standard output: the visitor's
// messages, the syntax tree after the analysis (each node's class and text,
// each expression's type, each array dimension's size), then the five
// results: state names, used functions, type codes, the declarations to
// forward-declare and the array parameters' sizes. The builder's messages go
// to standard error. A fixture that cannot be read gives its one line on
// standard error and the answer 1. One thread.
#pragma once

namespace MI::MSDK {
class FrontEndModule;
}

namespace quarn {

class ASTTree;

// The trees of module and its sub-modules below root, in the compiler's
// order: every sub-module before its module, the second list before the first.
void buildFixtureTrees(ASTTree& root, MI::MSDK::FrontEndModule* module);

// The program: mslprobe FIXTURE; answers its exit status.
int runMslProbe(int argc, char** argv);

}  // namespace quarn
