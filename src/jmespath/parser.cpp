/*
 * Builds a syntax tree from a query by Pratt parsing: Expression reads one token through Nud, then
 * keeps folding the following tokens into the left tree through Led while they bind more strongly
 * than the caller's limit. Projections, brackets, filters, multi-selects and function calls have
 * their own helpers, which read further tokens through the shared position pos_. Every node goes
 * through Make, which tracks tree depth, and Expression counts its own recursion, so both deep
 * trees and deep parser recursion are refused at kMaxDepth. Parse tokenizes first and returns the
 * lexer's error before any parsing starts.
 */
#include "jmespath/parser.h"

#include <algorithm>
#include <array>
#include <vector>

#include "jmespath/errors.h"
#include "jmespath/functions.h"
#include "jmespath/lexer.h"

namespace pn::jmespath {
namespace {

using NodePtr = std::unique_ptr<Node>;

// How strongly a token binds to the expression on its left.
int BindingPower(Tok t) {
  // Tokens that never continue an expression (names, literals, ",", "]", ")", "}", ":" and End)
  // fall to 0. The Expression loop continues only while rbp is below the power, so these tokens
  // stop it at every level.
  switch (t) {
    case Tok::Pipe: return 1;
    case Tok::Or: return 2;
    case Tok::And: return 3;
    case Tok::Eq:
    case Tok::Ne:
    case Tok::Lt:
    case Tok::Le:
    case Tok::Gt:
    case Tok::Ge: return 5;
    case Tok::Flatten: return 9;
    case Tok::Star: return 20;
    case Tok::Filter: return 21;
    case Tok::Dot: return 40;
    case Tok::Not: return 45;
    case Tok::LBrace: return 50;
    case Tok::LBracket: return 55;
    case Tok::LParen: return 60;
    default: return 0;
  }
}

// Tokens binding less than this end the right-hand side of a projection.
constexpr int kProjectionStop = 10;

// Only called with the six comparison tokens, so Eq serves both for "==" and as the fallback.
Comparison ComparisonOf(Tok t) {
  switch (t) {
    case Tok::Ne: return Comparison::Ne;
    case Tok::Lt: return Comparison::Lt;
    case Tok::Le: return Comparison::Le;
    case Tok::Gt: return Comparison::Gt;
    case Tok::Ge: return Comparison::Ge;
    default: return Comparison::Eq;
  }
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // The whole input must be consumed: `a b` parses `a`, stops because an identifier has power 0,
  // and the leftover `b` is reported here.
  Result<NodePtr> Run() {
    PN_TRY(NodePtr root, Expression(0));
    if (Peek().type != Tok::End) return Unexpected(Peek());
    return root;
  }

 private:
  // Reads past the end return the last token, which Tokenize makes Tok::End, so lookahead never
  // leaves the vector.
  const Token& Peek(std::size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  // pos_ still grows past the end, but the read clamps like Peek, so repeated calls at the end
  // keep returning End.
  const Token& Advance() { return tokens_[std::min(pos_++, tokens_.size() - 1)]; }

  static std::unexpected<Error> Unexpected(const Token& t) {
    if (t.type == Tok::End) return SyntaxFail("unexpected end of query", t.position);
    return SyntaxFail("unexpected " + Describe(t), t.position);
  }

  // Consumes the token only on a match; on a mismatch pos_ stays put and the message names the
  // token actually found.
  Status Expect(Tok type, std::string_view what) {
    if (Peek().type != type) {
      return SyntaxFail("expected \"" + std::string(what) + "\" but found " + Describe(Peek()), Peek().position);
    }
    ++pos_;
    return {};
  }

  // A node over `children`, refused when the tree grows too deep.
  Result<NodePtr> Make(NodeType type, std::vector<NodePtr> children = {}) {
    auto node = std::make_unique<Node>();
    node->type = type;
    // A node's depth is one more than its deepest child, so depth is computed bottom-up as each
    // node is built; the error is placed at the token currently being looked at.
    for (const NodePtr& c : children) node->depth = std::max(node->depth, c->depth + 1);
    node->children = std::move(children);
    if (node->depth > kMaxDepth) return SyntaxFail("query nested too deeply", Peek().position);
    return node;
  }

  Result<NodePtr> Make(NodeType type, NodePtr a) {
    std::vector<NodePtr> children;
    children.push_back(std::move(a));
    return Make(type, std::move(children));
  }

  Result<NodePtr> Make(NodeType type, NodePtr a, NodePtr b) {
    std::vector<NodePtr> children;
    children.push_back(std::move(a));
    children.push_back(std::move(b));
    return Make(type, std::move(children));
  }

  // nesting_ counts active Expression calls, apart from node depth: `((((a))))` adds no nodes for
  // the parentheses, but each "(" recurses through Expression(0).
  Result<NodePtr> Expression(int rbp) {
    if (++nesting_ > kMaxDepth) return SyntaxFail("query nested too deeply", Peek().position);
    PN_TRY(NodePtr left, Nud(Advance()));
    while (rbp < BindingPower(Peek().type)) {
      PN_TRY(left, Led(Advance(), std::move(left)));
    }
    --nesting_;
    return left;
  }

  // A token at the start of an expression.
  Result<NodePtr> Nud(const Token& t) {
    switch (t.type) {
      case Tok::Literal: {
        PN_TRY(NodePtr node, Make(NodeType::Literal));
        // The node keeps the lexer's parsed JSON for the literal.
        node->value = *t.value;
        return node;
      }
      case Tok::QuotedIdentifier:
        // A quoted name followed by "(" is refused here, before it can become a Field node that
        // FunctionCall would see.
        if (Peek().type == Tok::LParen) return SyntaxFail("a quoted name cannot call a function", t.position);
        [[fallthrough]];
      case Tok::UnquotedIdentifier: {
        PN_TRY(NodePtr node, Make(NodeType::Field));
        node->name = t.name;
        return node;
      }
      // A leading "*" is a value projection over the current node, as in `*.name`; its right side
      // stops at tokens weaker than "*".
      case Tok::Star: return ValueProjection(Current(), BindingPower(Tok::Star));
      case Tok::Filter: return Filter(Current());
      case Tok::LBrace: return MultiSelectHash();
      case Tok::Flatten: return FlattenProjection(Current());
      case Tok::LBracket: return BracketNud();
      case Tok::Current: return Make(NodeType::Current);
      case Tok::Expref: {
        // "&" has power 0, so its operand runs until a token of power 0 such as "," or ")": in
        // `sort_by(@, &a.b)` the operand is `a.b`.
        PN_TRY(NodePtr operand, Expression(BindingPower(Tok::Expref)));
        return Make(NodeType::ExpressionRef, std::move(operand));
      }
      case Tok::Not: {
        // "!" binds at 45, above ".", so in `!a.b` the operand is only `a`, and `.b` is then
        // applied to the negation by the outer loop.
        PN_TRY(NodePtr operand, Expression(BindingPower(Tok::Not)));
        return Make(NodeType::Not, std::move(operand));
      }
      case Tok::LParen: {
        PN_TRY(NodePtr inner, Expression(0));
        PN_CHECK(Expect(Tok::RParen, ")"));
        return inner;
      }
      default: return Unexpected(t);
    }
  }

  // A token that continues the expression `left`.
  Result<NodePtr> Led(const Token& t, NodePtr left) {
    switch (t.type) {
      case Tok::Dot:
        // "." followed by "*" makes a value projection: in `a.*.b`, `b` is taken from each value
        // of `a`.
        if (Peek().type == Tok::Star) {
          Advance();
          return ValueProjection(std::move(left), BindingPower(Tok::Dot));
        } else {
          PN_TRY(NodePtr right, DotRhs(BindingPower(Tok::Dot)));
          return Make(NodeType::Subexpression, std::move(left), std::move(right));
        }
      case Tok::Pipe:
      case Tok::Or:
      case Tok::And: {
        // Parsing the right side at the operator's own power makes chains group to the left: `a ||
        // b || c` becomes `(a || b) || c`.
        PN_TRY(NodePtr right, Expression(BindingPower(t.type)));
        NodeType type = t.type == Tok::Pipe ? NodeType::Pipe : t.type == Tok::Or ? NodeType::Or : NodeType::And;
        return Make(type, std::move(left), std::move(right));
      }
      case Tok::Eq:
      case Tok::Ne:
      case Tok::Lt:
      case Tok::Le:
      case Tok::Gt:
      case Tok::Ge: {
        PN_TRY(NodePtr right, Expression(BindingPower(t.type)));
        PN_TRY(NodePtr node, Make(NodeType::Comparator, std::move(left), std::move(right)));
        node->op = ComparisonOf(t.type);
        return node;
      }
      // Led has already consumed "(", so FunctionCall starts at the argument list.
      case Tok::LParen: return FunctionCall(std::move(left));
      case Tok::Filter: return Filter(std::move(left));
      case Tok::Flatten: return FlattenProjection(std::move(left));
      case Tok::LBracket: return BracketLed(std::move(left));
      default: return Unexpected(t);
    }
  }

  Result<NodePtr> Current() { return Make(NodeType::Current); }

  // Takes a Result so that callers can pass Current() or Make(...) directly; an error in it is
  // returned unchanged.
  Result<NodePtr> ValueProjection(Result<NodePtr> left, int rbp) {
    if (!left) return left;
    PN_TRY(NodePtr right, ProjectionRhs(rbp));
    return Make(NodeType::ValueProjection, std::move(*left), std::move(right));
  }

  Result<NodePtr> ListProjection(Result<NodePtr> left, int rbp) {
    if (!left) return left;
    PN_TRY(NodePtr right, ProjectionRhs(rbp));
    return Make(NodeType::Projection, std::move(*left), std::move(right));
  }

  Result<NodePtr> FlattenProjection(Result<NodePtr> left) {
    if (!left) return left;
    // The Flatten node wraps left, and the projection's right side stops at power 9: in `a[].b[]`,
    // `b` applies to each element, then the second "[]" flattens the whole projected list.
    return ListProjection(Make(NodeType::Flatten, std::move(*left)), BindingPower(Tok::Flatten));
  }

  // After "[?": the condition, "]", then what applies to each kept element.
  Result<NodePtr> Filter(Result<NodePtr> left) {
    if (!left) return left;
    // The condition is parsed at power 0, so it may hold "||", "&&" and comparisons up to the
    // closing "]".
    PN_TRY(NodePtr condition, Expression(0));
    PN_CHECK(Expect(Tok::RBracket, "]"));
    PN_TRY(NodePtr right, ProjectionRhs(BindingPower(Tok::Filter)));
    std::vector<NodePtr> children;
    children.push_back(std::move(*left));
    children.push_back(std::move(right));
    // Children are stored as left, right, then condition last.
    children.push_back(std::move(condition));
    return Make(NodeType::Filter, std::move(children));
  }

  // What follows a projection: nothing, a bracket, a filter, or "." and more.
  Result<NodePtr> ProjectionRhs(int rbp) {
    const Token& t = Peek();
    // Tokens below kProjectionStop (pipes, "||", "&&", comparisons, "[]" and every power-0 token)
    // end the projection with an identity right side, so `a[*] | b` applies nothing per element
    // and pipes the whole list.
    if (BindingPower(t.type) < kProjectionStop) return Current();
    // A bracket or filter starts a new expression from here, so in `a[*][0]` the index applies to
    // each element rather than to the projected list.
    if (t.type == Tok::LBracket || t.type == Tok::Filter) return Expression(rbp);
    if (t.type == Tok::Dot) {
      Advance();
      return DotRhs(rbp);
    }
    // Any other token binding 10 or more, such as "{", "(" or "!" directly after a projection, is
    // refused.
    return Unexpected(t);
  }

  // What may follow ".": a name, "*", a multi-select list or hash.
  Result<NodePtr> DotRhs(int rbp) {
    const Token& t = Peek();
    switch (t.type) {
      case Tok::UnquotedIdentifier:
      case Tok::QuotedIdentifier:
      // Expression(rbp) stops at tokens no stronger than the caller's, so `a.b.c` nests as
      // `(a.b).c`; "*" here becomes a value projection through Nud.
      case Tok::Star: return Expression(rbp);
      // After ".", "[" always opens a multi-select list, never an index: `a.[b, c]`.
      case Tok::LBracket: Advance(); return MultiSelectList();
      case Tok::LBrace: Advance(); return MultiSelectHash();
      default:
        return SyntaxFail("expected a name, \"*\", \"[\" or \"{\" after \".\" but found " + Describe(t), t.position);
    }
  }

  // "[" at the start: an index, a slice, "[*]" or a multi-select list.
  Result<NodePtr> BracketNud() {
    // An index stands alone over the current node, while a slice also becomes a list projection
    // over its elements.
    if (Peek().type == Tok::Number || Peek().type == Tok::Colon) {
      PN_TRY(NodePtr index, IndexOrSlice());
      if (index->type == NodeType::Index) return index;
      return ListProjection(std::move(index), BindingPower(Tok::Star));
    }
    // Two-token lookahead: only exactly "[*]" is a list projection, so `[*.a]` goes to
    // MultiSelectList, whose first item begins with "*".
    if (Peek().type == Tok::Star && Peek(1).type == Tok::RBracket) {
      pos_ += 2;
      return ListProjection(Current(), BindingPower(Tok::Star));
    }
    return MultiSelectList();
  }

  // "[" after an expression: an index, a slice or "[*]".
  Result<NodePtr> BracketLed(NodePtr left) {
    // `a[0]` becomes Subexpression(a, Index); a slice also projects, so in `a[1:3].b` the `b` is
    // taken from each sliced element.
    if (Peek().type == Tok::Number || Peek().type == Tok::Colon) {
      PN_TRY(NodePtr index, IndexOrSlice());
      bool slice = index->type == NodeType::Slice;
      PN_TRY(NodePtr node, Make(NodeType::Subexpression, std::move(left), std::move(index)));
      if (!slice) return node;
      return ListProjection(std::move(node), BindingPower(Tok::Star));
    }
    // After an expression "[" cannot open a multi-select list, so `a[b]` fails here.
    if (Peek().type != Tok::Star) {
      return SyntaxFail("expected a number, \":\" or \"*\" after \"[\" but found " + Describe(Peek()), Peek().position);
    }
    Advance();
    PN_CHECK(Expect(Tok::RBracket, "]"));
    return ListProjection(std::move(left), BindingPower(Tok::Star));
  }

  // After "[": "n]" or "start:stop:step]" with every part optional.
  Result<NodePtr> IndexOrSlice() {
    // Slots are start, stop, step, filled at index colons-seen: `[1::2]` puts 1 in slot 0, passes
    // two colons, puts 2 in slot 2 and leaves stop empty. A third colon or a second number in one
    // slot is refused.
    std::array<std::optional<std::int64_t>, 3> parts;
    std::size_t colons = 0;
    // Without a closing "]", Peek gives End, Advance returns it, and Unexpected reports
    // "unexpected end of query".
    while (Peek().type != Tok::RBracket) {
      const Token& t = Advance();
      if (t.type == Tok::Colon && colons < 2) {
        ++colons;
      } else if (t.type == Tok::Number && !parts[colons]) {
        parts[colons] = t.number;
      } else {
        return Unexpected(t);
      }
    }
    Advance();
    if (colons == 0) {
      PN_TRY(NodePtr node, Make(NodeType::Index));
      // No colon means the first token was a number, so parts[0] is set.
      node->index = *parts[0];
      return node;
    }
    // An empty step compares unequal to 0, so only an explicit 0 fails; this is a query error
    // rather than a syntax error and carries no position.
    if (parts[2] == 0) return QueryFail(ErrorKind::InvalidValue, "invalid value: a slice step cannot be 0");
    PN_TRY(NodePtr node, Make(NodeType::Slice));
    node->start = parts[0];
    node->stop = parts[1];
    node->step = parts[2];
    return node;
  }

  // After "[": expressions separated by "," up to "]".
  Result<NodePtr> MultiSelectList() {
    std::vector<NodePtr> items;
    while (true) {
      // At least one item is required; each is parsed at power 0 and so stops at "," or "]".
      PN_TRY(NodePtr item, Expression(0));
      items.push_back(std::move(item));
      if (Peek().type != Tok::Comma) break;
      Advance();
    }
    PN_CHECK(Expect(Tok::RBracket, "]"));
    return Make(NodeType::MultiSelectList, std::move(items));
  }

  // After "{": "name: expression" pairs separated by "," up to "}".
  Result<NodePtr> MultiSelectHash() {
    std::vector<NodePtr> values;
    std::vector<std::string> keys;
    while (true) {
      const Token& key = Advance();
      if (key.type != Tok::UnquotedIdentifier && key.type != Tok::QuotedIdentifier) {
        return SyntaxFail("expected a name in \"{...}\" but found " + Describe(key), key.position);
      }
      PN_CHECK(Expect(Tok::Colon, ":"));
      PN_TRY(NodePtr value, Expression(0));
      // keys[i] names children[i]; a repeated name is kept as a separate pair.
      keys.push_back(key.name);
      values.push_back(std::move(value));
      if (Peek().type != Tok::Comma) break;
      Advance();
    }
    PN_CHECK(Expect(Tok::RBrace, "}"));
    PN_TRY(NodePtr node, Make(NodeType::MultiSelectHash, std::move(values)));
    node->keys = std::move(keys);
    return node;
  }

  // After "name(": the arguments up to ")"; the name must be a plain identifier.
  Result<NodePtr> FunctionCall(NodePtr left) {
    // pos_ - 1 is the "(" and pos_ - 2 the token before it; left must be a Field built from an
    // unquoted name, so `a.b()` is refused.
    const Token& name = tokens_[pos_ - 2];
    if (left->type != NodeType::Field || name.type != Tok::UnquotedIdentifier) {
      return SyntaxFail("\"(\" must follow a function name", tokens_[pos_ - 1].position);
    }
    std::vector<NodePtr> args;
    if (Peek().type == Tok::RParen) {
      Advance();
    } else {
      while (true) {
        PN_TRY(NodePtr arg, Expression(0));
        args.push_back(std::move(arg));
        if (Peek().type != Tok::Comma) break;
        Advance();
      }
      PN_CHECK(Expect(Tok::RParen, ")"));
    }
    // Functions are resolved and their arity checked at parse time, before the node is built, so
    // an unknown name or a wrong argument count fails the whole parse.
    const Function* function = FindFunction(left->name);
    if (!function) {
      return QueryFail(ErrorKind::UnknownFunction, "unknown function: " + left->name + "()", name.position);
    }
    PN_CHECK(CheckArity(*function, args.size()));
    PN_TRY(NodePtr node, Make(NodeType::FunctionCall, std::move(args)));
    // The Field node `left` is dropped; only its name moves to the call node.
    node->name = left->name;
    node->function = function;
    return node;
  }

  // Ends with the Tok::End from Tokenize, which the clamped reads in Peek and Advance depend on.
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int nesting_ = 0;
};

}  // namespace

Result<std::unique_ptr<Node>> Parse(std::string_view text) {
  PN_TRY(std::vector<Token> tokens, Tokenize(text));
  return Parser(std::move(tokens)).Run();
}

}  // namespace pn::jmespath
