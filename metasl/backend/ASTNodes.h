// Every node class of the syntax tree, for the code that makes or reads
// nodes of all families (the tree builder, tests). A pass includes only the
// families it reads.
#pragma once
#include "metasl/backend/ASTTree.h"
#include "metasl/backend/DeclarationNodes.h"
#include "metasl/backend/ExpressionNodes.h"
#include "metasl/backend/LiteralNodes.h"
#include "metasl/backend/StatementNodes.h"
#include "metasl/backend/TypeNodes.h"
