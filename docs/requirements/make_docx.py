#!/usr/bin/python3
"""Builds a .docx (Office Open XML) from the plain text source beside it.

Lines starting with "# " are the title, "## " headings, "- " list items,
"| a | b |" rows of a table (the first row of a table is its header); every
other non-empty line is a paragraph. The archive is deterministic, so a
rebuild gives the same bytes.

Usage: make_docx.py SOURCE.txt OUTPUT.docx
"""
import sys
import zipfile
from xml.sax.saxutils import escape

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def run(text, bold=False, size=None):
    props = ''
    if bold:
        props += '<w:b/>'
    if size:
        props += '<w:sz w:val="%d"/><w:szCs w:val="%d"/>' % (size, size)
    rpr = '<w:rPr><w:rFonts w:ascii="Microsoft YaHei" w:eastAsia="Microsoft YaHei" w:hAnsi="Microsoft YaHei"/>%s</w:rPr>' % props
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (rpr, escape(text))


def paragraph(text, bold=False, size=None, align=None, indent=False, space_after=120):
    ppr = '<w:spacing w:after="%d" w:line="360" w:lineRule="auto"/>' % space_after
    if align:
        ppr += '<w:jc w:val="%s"/>' % align
    if indent:
        ppr += '<w:ind w:left="420" w:hanging="210"/>'
    return '<w:p><w:pPr>%s</w:pPr>%s</w:p>' % (ppr, run(text, bold, size))


def table(rows):
    border = ''.join('<w:%s w:val="single" w:sz="4" w:space="0" w:color="808080"/>' % side
                     for side in ('top', 'left', 'bottom', 'right', 'insideH', 'insideV'))
    out = ['<w:tbl><w:tblPr><w:tblW w:w="5000" w:type="pct"/><w:tblBorders>%s</w:tblBorders></w:tblPr>' % border]
    columns = max(len(r) for r in rows)
    out.append('<w:tblGrid>%s</w:tblGrid>' % ('<w:gridCol/>' * columns))
    for i, cells in enumerate(rows):
        out.append('<w:tr>')
        for cell in cells + [''] * (columns - len(cells)):
            shade = '<w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"/>' if i == 0 else ''
            out.append('<w:tc><w:tcPr>%s</w:tcPr>%s</w:tc>' % (shade, paragraph(cell, bold=(i == 0), size=20, space_after=0)))
        out.append('</w:tr>')
    out.append('</w:tbl>')
    out.append(paragraph('', space_after=0))
    return ''.join(out)


def body(lines):
    parts, rows = [], []
    for line in lines + ['']:
        line = line.rstrip('\n')
        if line.startswith('|'):
            rows.append([c.strip() for c in line.strip().strip('|').split('|')])
            continue
        if rows:
            parts.append(table(rows))
            rows = []
        if line.startswith('# '):
            parts.append(paragraph(line[2:], bold=True, size=36, align='center', space_after=240))
        elif line.startswith('## '):
            parts.append(paragraph(line[3:], bold=True, size=28, space_after=120))
        elif line.startswith('- '):
            parts.append(paragraph('• ' + line[2:], indent=True))
        elif line.strip():
            parts.append(paragraph(line))
    return ''.join(parts)


def main(source, target):
    with open(source, encoding='utf-8') as f:
        lines = f.readlines()
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<w:document %s><w:body>%s<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
                '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="851" w:footer="992" w:gutter="0"/>'
                '</w:sectPr></w:body></w:document>') % (W, body(lines))
    files = {
        '[Content_Types].xml':
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
            '</Types>',
        '_rels/.rels':
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
            'Target="word/document.xml"/></Relationships>',
        'word/document.xml': document,
    }
    temp = target + '.tmp'
    with zipfile.ZipFile(temp, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode('utf-8'))
    import os
    os.replace(temp, target)


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: make_docx.py SOURCE.txt OUTPUT.docx')
    main(sys.argv[1], sys.argv[2])
