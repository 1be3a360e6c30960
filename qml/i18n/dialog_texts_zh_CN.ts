<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The labels of Qt Quick's own file dialog, which the save picker opens
     where the desktop offers no dialog of its own. Worded as Qt's own
     Chinese translation words them in its other file dialog. -->
<TS version="2.1" language="zh_CN">
<context>
    <name>FileDialog</name>
    <message>
        <source>File name</source>
        <translation>文件名称</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>文件类型</translation>
    </message>
</context>
</TS>
