// Finds the icon-font glyph names that the Client UI's sources use, so that the build can cut the
// font down to them (scripts/icon-font.ts). Pure, so that the app's tests can use it as well. A name counts where it is written as a string in one of these places:
//   <Glyph name="add" />, also inside an expression: <Glyph name={open ? 'a' : 'b'} />
//   a `glyph` prop that a component hands on to a Glyph: <RowContent glyph="dashboard" … />
//   the text of an element with the icon font's class: <span className="material-symbols-outlined">menu</span>
// A name that reaches a glyph any other way (from a table, say) belongs in extraGlyphNames; the
// app's glyph test renders the pages and fails on any glyph that this list misses.

import ts from 'typescript';

/** Names that reach a glyph in a way the scan cannot see. */
export const extraGlyphNames: readonly string[] = [
  // The download page's table of platforms and their installers.
  'laptop_mac',
  'grid_view',
  'terminal',
  'download',
  'deployed_code',
];

const iconClass = 'material-symbols-outlined';

/** The strings an expression can evaluate to, as far as they are written in it. */
function stringsIn(node: ts.Node | undefined, into: Set<string>) {
  if (!node) return;
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) into.add(node.text);
  else if (ts.isJsxExpression(node) || ts.isParenthesizedExpression(node)) {
    stringsIn(node.expression, into);
  } else if (ts.isConditionalExpression(node)) {
    stringsIn(node.whenTrue, into);
    stringsIn(node.whenFalse, into);
  } else if (ts.isBinaryExpression(node)) {
    // `a || 'x'` and `a ?? 'x'` may be either side, `a && 'x'` only the right one; a comparison
    // is no glyph at all.
    const operator = node.operatorToken.kind;
    const either = [ts.SyntaxKind.BarBarToken, ts.SyntaxKind.QuestionQuestionToken];
    if (either.includes(operator)) stringsIn(node.left, into);
    if (either.includes(operator) || operator === ts.SyntaxKind.AmpersandAmpersandToken) {
      stringsIn(node.right, into);
    }
  }
}

function tagName(element: ts.JsxOpeningLikeElement) {
  return element.tagName.getText();
}

function hasIconClass(element: ts.JsxOpeningLikeElement) {
  return element.attributes.properties.some(
    (attribute) =>
      ts.isJsxAttribute(attribute) &&
      attribute.name.getText() === 'className' &&
      attribute.initializer !== undefined &&
      attribute.initializer.getText().includes(iconClass),
  );
}

/** The glyph names written in one source file. */
export function glyphNamesIn(fileName: string, source: string): Set<string> {
  const file = ts.createSourceFile(
    fileName,
    source,
    ts.ScriptTarget.Latest,
    true,
    ts.ScriptKind.TSX,
  );
  const names = new Set<string>();
  const visit = (node: ts.Node) => {
    if (ts.isJsxAttribute(node) && node.initializer) {
      const attribute = node.name.getText();
      const element = node.parent.parent;
      if (attribute === 'glyph' || (attribute === 'name' && tagName(element) === 'Glyph')) {
        stringsIn(node.initializer, names);
      }
    }
    if (ts.isJsxElement(node) && hasIconClass(node.openingElement)) {
      for (const child of node.children) {
        if (ts.isJsxText(child) && child.text.trim()) names.add(child.text.trim());
        else if (ts.isJsxExpression(child)) stringsIn(child, names);
      }
    }
    node.forEachChild(visit);
  };
  visit(file);
  return names;
}

/** Every glyph name in `sources` (file name to text) and the extra ones, sorted. */
export function glyphNamesOf(sources: Record<string, string>): string[] {
  const names = new Set(extraGlyphNames);
  for (const [fileName, source] of Object.entries(sources)) {
    for (const name of glyphNamesIn(fileName, source)) names.add(name);
  }
  return [...names].sort();
}
